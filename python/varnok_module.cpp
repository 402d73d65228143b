// varnok._varnok: the public C++ API (include/varnok) for Python. It only
// carries values across; the Python package (varnok/__init__.py) shapes the
// functions people call and raises the errors.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <optional>
#include <string>
#include <utility>

#include "varnok/varnok.h"

namespace py = pybind11;
namespace v = varnok::api;

namespace {

// A contiguous view of a bytes-like object, held while the GIL is released:
// an exported buffer cannot be resized meanwhile.
class Bytes {
 public:
  // Throws with no buffer held when the argument is refused. The destructor does not run then, so
  // PyBuffer_Release is reached only after a successful PyObject_GetBuffer. The GIL must be held
  // here and in the destructor.
  explicit Bytes(const py::object& object) {
    // A str exports no buffer, so the call below would refuse it as well; testing first gives the
    // usual Python wording for the mistake.
    if (PyUnicode_Check(object.ptr())) {
      throw py::type_error("a bytes-like object is required, not 'str'");
    }
    // PyBUF_SIMPLE asks for one contiguous run of bytes, which is what lets view() describe it by
    // a pointer and a length. An object that cannot give that has already set a Python exception,
    // which is passed on.
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) {
      throw py::error_already_set();
    }
  }
  // A copy would release the same Py_buffer twice.
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  ~Bytes() { PyBuffer_Release(&view_); }

  // Points into the exporter's memory without copying, so the result must not be used after this
  // object is gone.
  [[nodiscard]] std::string_view view() const noexcept {
    return {static_cast<const char*>(view_.buf), static_cast<std::size_t>(view_.len)};
  }

 private:
  Py_buffer view_{};
};

// These strings are what Python code compares against, so changing one changes the interface. The
// switch has no default, which lets a compiler warn when a new Status is not handled; such a value
// would otherwise come out as "output-unwritable".
std::string_view status_name(v::Status s) {
  switch (s) {
    case v::Status::Ok:
      return "ok";
    case v::Status::UnknownCharset:
      return "unknown-charset";
    case v::Status::NotText:
      return "not-text";
    case v::Status::Refused:
      return "refused";
    case v::Status::InputMissing:
      return "input-missing";
    case v::Status::InputUnreadable:
      return "input-unreadable";
    case v::Status::OutputUnwritable:
      break;
  }
  return "output-unwritable";
}

// The API uses an empty string for "no charset", and Python gets None for it. The GIL must be
// held, because this creates Python objects.
py::object optional_text(const std::string& s) {
  return s.empty() ? py::none() : py::object(py::str(s));
}

py::object place(const v::Place& p) {
  return p.line == 0 ? py::none() : py::object(py::make_tuple(p.line, p.column));
}

// Shared by decode and encode. Call it with the GIL held: it lets go of it for the conversion and
// has it again on return. The memory behind input must stay alive and unchanged meanwhile, which
// is the caller's duty: decode holds a Bytes, encode a bytes object of its own.
v::Report convert(std::string_view input, std::string& output, std::string from, std::string to,
                  bool strict, bool repair) {
  v::Options options;
  options.from = std::move(from);
  options.to = std::move(to);
  options.strict = strict;
  options.repair = repair;
  // From here to the return nothing may touch a Python object. The guard's destructor takes the
  // GIL back, also when v::convert throws, so pybind11 can turn the exception into a Python one.
  py::gil_scoped_release unlocked;
  return v::convert(input, output, options);
}

}  // namespace

PYBIND11_MODULE(_varnok, m) {
  m.doc() = "The C++ engine behind the varnok package; use the package, not this module.";
  m.attr("version") = std::string(v::version());

  // There is no py::init here, nor for Report and Preview, so Python gets these objects only as
  // results and cannot make them. The properties are read-only too.
  py::class_<v::Detection>(m, "Detection", "What detect() found in a text.")
      .def_property_readonly(
          "charset", [](const v::Detection& d) { return optional_text(d.charset); },
          "The charset to read the text in, as varnok-cli names it, or None when "
          "the bytes are no text.")
      .def_property_readonly(
          "confidence", [](const v::Detection& d) { return v::confidence_name(d.confidence); },
          "'sure', 'likely' or 'guess'.")
      .def_readonly("label", &v::Detection::label,
                    "The answer as varnok-cli detect prints it, e.g. 'binary'.")
      .def_property_readonly(
          "runner_up", [](const v::Detection& d) { return optional_text(d.runner_up); },
          "The best other charset when there was a choice, or None.")
      .def_readonly("binary", &v::Detection::binary, "The bytes are binary data.")
      .def_readonly("utf32", &v::Detection::utf32, "A UTF-32 byte order mark: not converted.")
      .def_readonly("unknown", &v::Detection::unknown,
                    "The text reads as no charset: name it to convert it.")
      .def_readonly("double_encoded", &v::Detection::double_encoded,
                    "How many times UTF-8 was misread and saved again (0-2).")
      .def_readonly("double_encoded_via", &v::Detection::double_encoded_via,
                    "The pages it was misread as, the last first.")
      .def_readonly("explanation", &v::Detection::explanation,
                    "The facts the answer rests on, one line each (detect --explain).")
      .def_readonly("bytes", &v::Detection::bytes, "Bytes looked at.")
      .def_readonly("non_ascii_bytes", &v::Detection::non_ascii_bytes, "Bytes of 80 hex and above.")
      .def_readonly("mixed", &v::Detection::mixed,
                    "Lines in two charsets, read run by run; label names both.")
      .def_property_readonly(
          "runs",
          [](const v::Detection& d) {
            // A new list is built at each access, so a caller that changes it does not change the
            // detection.
            py::list runs;
            for (const auto& r : d.runs) {
              runs.append(py::make_tuple(r.charset, r.first_line, r.last_line));
            }
            return runs;
          },
          "For a mixture, each run as (charset, first line, last line).")
      .def_readonly("mixture_message", &v::Detection::mixture_message,
                    "What a conversion says of a text in two charsets, as varnok-cli does; "
                    "empty unless mixed.")
      .def_property_readonly("is_text", &v::Detection::is_text,
                             "A charset was found that the text converts from.")
      .def("__repr__", [](const v::Detection& d) {
        // py::repr supplies the quotes for a name and none for None: charset='utf-8' in one case,
        // charset=None in the other. Putting quotes in the literal would make None look like a
        // charset.
        return "Detection(charset=" + py::repr(optional_text(d.charset)).cast<std::string>() +
               ", confidence='" + std::string(v::confidence_name(d.confidence)) + "')";
      });

  // The detection property hands out a copy, so it stays usable after the report is gone. It is
  // None when the caller named the charset, because r.detection then says nothing about the input.
  py::class_<v::Report>(m, "Report", "What a conversion did, or why it did not.")
      .def_property_readonly(
          "status", [](const v::Report& r) { return status_name(r.status); },
          "'ok', or why not: 'unknown-charset', 'not-text', 'refused', 'input-missing', "
          "'input-unreadable', 'output-unwritable'.")
      .def_property_readonly("ok", &v::Report::ok)
      .def_readonly("message", &v::Report::message, "Why it failed; empty on success.")
      .def_property_readonly(
          "errno", [](const v::Report& r) { return r.reason.value(); },
          "The system's error number for a file error, else 0.")
      .def_property_readonly(
          "input_charset", [](const v::Report& r) { return optional_text(r.from); },
          "The input charset, given or detected.")
      .def_readonly("output_charset", &v::Report::to)
      .def_readonly("detected", &v::Report::detected, "The input charset was detected.")
      .def_property_readonly(
          "detection",
          [](const v::Report& r) { return r.detected ? py::cast(r.detection) : py::none(); },
          "The detection, when the input charset was detected.")
      .def_readonly("copied", &v::Report::copied,
                    "The input was already in the output charset: copied as it is.")
      .def_readonly("repaired", &v::Report::repaired, "Double-encoded UTF-8 was undone.")
      .def_readonly("replaced_letters", &v::Report::replaced_letters,
                    "Lithuanian letters whose bytes changed.")
      .def_readonly("unrepresentable", &v::Report::unrepresentable,
                    "Characters the output charset cannot hold, written as a close form or '?'.")
      .def_property_readonly(
          "first_unrepresentable",
          [](const v::Report& r) { return place(r.first_unrepresentable); },
          "(line, column) of the first of them, from 1, or None.")
      .def_readonly("other_characters", &v::Report::other_characters,
                    "Letters only: characters other than the letters changed or dropped.")
      .def_readonly("invalid", &v::Report::invalid,
                    "Input bytes that are no character of the input charset.")
      .def_property_readonly(
          "first_invalid", [](const v::Report& r) { return place(r.first_invalid); },
          "(line, column) of the first of them, from 1, or None.")
      .def_property_readonly("lossless", &v::Report::lossless, "Nothing was replaced or dropped.")
      .def("__repr__", [](const v::Report& r) {
        // Only the input charset can be None here and goes through py::repr; the output charset is
        // put between quotes as it stands.
        return "Report(status='" + std::string(status_name(r.status)) +
               "', input_charset=" + py::repr(optional_text(r.from)).cast<std::string>() +
               ", output_charset='" + r.to + "')";
      });

  // Python indexes a str by code point, while marks count UTF-16 units, so a caller has to convert
  // them. After one character above U+FFFF, which takes two units, mark 5 is index 4 of the text.
  py::class_<v::Preview>(m, "Preview", "The first part of a file as a conversion would read it.")
      .def_readonly("text", &v::Preview::text, "The text read, whole lines.")
      .def_readonly("marks", &v::Preview::marks,
                    "Where the characters the output cannot hold stand, in UTF-16 code units "
                    "from the start of text.")
      .def_readonly("cut", &v::Preview::cut, "The file goes on past the text.")
      .def_readonly("empty", &v::Preview::empty, "No bytes at all.")
      .def_readonly("not_text", &v::Preview::not_text, "Binary data or UTF-32: nothing shown.")
      .def_property_readonly(
          "detection",
          [](const v::Preview& p) { return p.detected ? py::cast(p.detection) : py::none(); },
          "What the first part was detected as (whole text, from_='auto'), or None.")
      .def_property_readonly(
          "input_charset", [](const v::Preview& p) { return optional_text(p.from); },
          "The charset read as, when not detected: an exact code page, or the entry (letters "
          "only).")
      .def_readonly("output_charset", &v::Preview::to, "The exact output charset.");

  // This function and the next are bound directly and run with the GIL held, unlike the calls
  // below that work through a whole text or file.
  m.def("charsets", &v::charsets);
  m.def("canonical_charset", &v::canonical_charset, py::arg("name"));

  // The table in the form codecs.charmap_decode takes: U+FFFE marks a byte
  // the page leaves undefined.
  m.def(
      "decoding_table",
      [](const std::string& name) -> py::object {
        // An empty result means the name has no table; Python sees None and no exception.
        const auto table = v::code_page_table(name);
        if (!table) {
          return py::none();
        }
        // Each table entry gives exactly one character, in order, so the index in the string
        // remains the byte value. Leaving out an undefined byte would shift the ones after it.
        std::u32string chars;
        for (const char32_t c : *table) {
          // charmap_decode treats U+FFFE as "no mapping" and applies its error handler, so
          // kUndefinedByte must not reach Python as it is.
          chars.push_back(c == v::kUndefinedByte ? U'\uFFFE' : c);
        }
        return py::cast(chars);
      },
      py::arg("charset"));

  m.def(
      "detect",
      [](const py::object& data) {
        // The order of these two declarations matters. Locals are destroyed in reverse, so the GIL
        // is taken back before Bytes releases the buffer, which needs it.
        const Bytes bytes(data);
        py::gil_scoped_release unlocked;
        return v::detect(bytes.view());
      },
      py::arg("data"));

  // (str or None, Report)
  m.def(
      "decode",
      [](const py::object& data, std::string charset, bool strict) {
        // Both live outside the inner block because they are used after the buffer has been
        // released.
        std::string out;
        v::Report r;
        {
          // The block ends the hold on the caller's buffer before the result is built, so a
          // bytearray is locked against resizing only during the conversion.
          const Bytes bytes(data);
          // The output is fixed to UTF-8 because PyUnicode_DecodeUTF8 reads it below. Repair is on
          // here and off in encode, so double-encoded UTF-8 is undone only on the way in.
          r = convert(bytes.view(), out, std::move(charset), "utf-8", strict, true);
        }
        // A failed conversion raises nothing here: the text stays None, and the report says why.
        py::object text = py::none();
        if (r.ok()) {
          // The call returns a new reference, which steal takes over without counting it again.
          // The length is passed, so NUL characters in the text are kept. A null error handler
          // means strict.
          text = py::reinterpret_steal<py::object>(
              PyUnicode_DecodeUTF8(out.data(), static_cast<Py_ssize_t>(out.size()), nullptr));
          if (!text) {
            throw py::error_already_set();
          }
        }
        return py::make_tuple(text, r);
      },
      py::arg("data"), py::arg("charset"), py::arg("strict"));

  // (bytes or None, Report). A lone surrogate goes in as the bytes it would
  // have, which are no UTF-8: counted as invalid, like any bad input.
  m.def(
      "encode",
      [](const py::str& text, std::string charset, bool strict) {
        // With the strict handler a lone surrogate would raise here and never reach the report.
        // With surrogatepass, U+D800 becomes the bytes ED A0 80, which the converter can count.
        const auto utf8 = py::reinterpret_steal<py::object>(
            PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogatepass"));
        if (!utf8) {
          throw py::error_already_set();
        }
        std::string out;
        // No Bytes is needed: utf8 owns an immutable bytes object and outlives the call, so the
        // view holds while the GIL is released.
        const v::Report r =
            convert(std::string_view(PyBytes_AS_STRING(utf8.ptr()),
                                     static_cast<std::size_t>(PyBytes_GET_SIZE(utf8.ptr()))),
                    out, "utf-8", std::move(charset), strict, false);
        // On failure None is returned, and whatever is in out is dropped. On success the bytes are
        // copied out by length, so NUL bytes survive.
        return py::make_tuple(r.ok() ? py::object(py::bytes(out)) : py::none(), r);
      },
      py::arg("text"), py::arg("charset"), py::arg("strict"));

  // The paths are already C++ objects when the body runs, so no Python object is needed once the
  // GIL is released. The argument is called from_ because from is a Python keyword. Note that the
  // target charset comes before the source charset.
  m.def(
      "convert_file",
      [](const std::filesystem::path& source, const std::filesystem::path& target, std::string to,
         std::string from, bool strict, bool letters_only) {
        // Filled in here, not through convert(), because letters_only is needed as well; repair is
        // not set and keeps the default of v::Options.
        v::Options options;
        options.from = std::move(from);
        options.to = std::move(to);
        options.strict = strict;
        options.letters_only = letters_only;
        py::gil_scoped_release unlocked;
        return v::convert_file(source, target, options);
      },
      py::arg("source"), py::arg("target"), py::arg("to"), py::arg("from_"), py::arg("strict"),
      py::arg("letters_only"));

  m.attr("preview_bytes") = v::kPreviewBytes;
  // Preview, or None for a name that is no entry or code page of one.
  m.def(
      "preview",
      [](const py::object& data, bool more, v::PreviewOptions options) -> py::object {
        // Declared outside the block so that it can be turned into a Python object after the GIL
        // is back. The options come by value, so no other thread can change them during the call.
        v::Preview p;
        {
          const Bytes bytes(data);
          py::gil_scoped_release unlocked;
          p = v::preview(bytes.view(), more, options);
        }
        // The preview is moved, not copied, into the Python object. Its status is not among the
        // Python properties, so a status other than Ok shows only as None.
        return p.status == v::Status::Ok ? py::cast(std::move(p)) : py::none();
      },
      py::arg("data"), py::arg("more"), py::arg("options"));
  // Registering the class after preview works because pybind11 looks the argument type up when the
  // function is called. Python can build the object but gets no attributes to read or change.
  py::class_<v::PreviewOptions>(m, "PreviewOptions")
      .def(py::init([](std::string from, std::string to, std::string from_code_page,
                       std::string to_code_page, bool letters_only) {
             // The values are matched to the fields by position. Four of them are strings, so a
             // changed field order in v::PreviewOptions would still compile and mix them up.
             return v::PreviewOptions{std::move(from), std::move(to), std::move(from_code_page),
                                      std::move(to_code_page), letters_only};
           }),
           py::arg("from_"), py::arg("to"), py::arg("from_code_page"), py::arg("to_code_page"),
           py::arg("letters_only"));
}
