// Uses each part of the installed API once; exits 1 on a wrong answer.
#include <varnok/varnok.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int failures = 0;

// Counts a wrong answer and goes on, so one run names all the parts that fail.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "consumer: %s\n", what);
    ++failures;
  }
}

}  // namespace

int main() {
  namespace v = varnok::api;
  // "ąŲuolas" in Windows-1257, and in UTF-8.
  const std::string cp1257 = "\xe0\xd8uolas\n";
  const std::string utf8 = "\xc4\x85\xc5\xb2uolas\n";

  check(!v::version().empty(), "version");
  // value_or makes an empty result a wrong answer instead of a dereference of nothing.
  check(v::canonical_charset("IBM775").value_or("") == "cp775", "canonical_charset");

  std::string out;
  v::Options options;
  options.from = "cp1257";
  check(v::convert(cp1257, out, options).ok() && out == utf8, "convert");

  v::Converter stream("cp1257", "utf-8");
  std::string streamed;
  for (char c : cp1257) {
    stream.feed(std::string(1, c), streamed);
  }
  stream.finish(streamed);
  check(stream.ok() && streamed == utf8, "Converter");

  check(v::detect(utf8).charset == "utf-8", "detect");

  const char* input = "consumer-in.txt";
  // The unnamed stream is destroyed at the end of this statement, which writes and closes the file
  // before convert_file reads it.
  std::ofstream(input, std::ios::binary) << utf8;
  v::Options to_cp775;
  to_cp775.to = "cp775";
  const v::Report r = v::convert_file(input, "consumer-out.txt", to_cp775);
  std::ifstream written("consumer-out.txt", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(written), {}};
  check(r.ok() && r.detected && r.from == "utf-8" && bytes == "\xd0\xc6uolas\n", "convert_file");
  // The count itself is not returned: some platforms keep just its low eight bits, and 256
  // failures would then look like success.
  return failures == 0 ? 0 : 1;
}
