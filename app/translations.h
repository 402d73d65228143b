// The language the window speaks: Lithuanian or English, by the settings'
// "language" key or, while that is empty, by the system's locale.
#pragma once

#include <QString>
#include <QTranslator>

#include "engine/letters/charsets.h"
#include "engine/text/encodings.h"

struct StartupPaths;

// The first language the system's locale gives the user interface ("lt-LT").
[[nodiscard]] QString systemLanguage();

// Whether `language` ("lt", "lt_LT", "en"...) asks for Lithuanian; an empty
// one follows `system`.
//   isLithuanian("lt_LT") == true, isLithuanian("de") == false
[[nodiscard]] bool isLithuanian(const QString& language, const QString& system = systemLanguage());

// The "language" key of the settings file that start-up will choose. The
// window reads its settings only when it is created, after its texts.
[[nodiscard]] QString storedLanguage(const StartupPaths& paths);

// While it lives, the program's own Lithuanian texts and Qt's (for its file
// dialogs and buttons) are installed when `language` asks for Lithuanian;
// English needs none. Create it before the window.
class Translations {
 public:
  explicit Translations(const QString& language);
  ~Translations();
  Translations(const Translations&) = delete;
  Translations& operator=(const Translations&) = delete;

  [[nodiscard]] bool lithuanian() const { return lithuanian_; }

 private:
  QTranslator own_;
  QTranslator qt_;
  bool lithuanian_ = false;
};

// A charset list entry's label, or an encoding's, in the window's language.
// The charset names in them stay as they are.
[[nodiscard]] QString charsetLabel(varnok::CharsetIndex c);
[[nodiscard]] QString encodingLabel(varnok::Encoding e);
