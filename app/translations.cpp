#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <string>

#include "app/file_names.h"
#include "app/varnok_form.h"
#include "settings/settings.h"

namespace {

// The labels come from the engine, which knows no Qt; lupdate finds them here.
// They must read exactly as the engine's labels (a test compares them).
[[maybe_unused]] constexpr const char* kLabels[] = {
    QT_TRANSLATE_NOOP("Charsets", "Autodetect Lithuanian charset"),
    QT_TRANSLATE_NOOP("Charsets", "ASCII"),
    QT_TRANSLATE_NOOP("Charsets",
                      "772 / Lithuanian Standard LST 1284:1993 (Lithuanian and Russian characters) "
                      "; 774 / Lithuanian Standard LST 1283:1993 (Lithuanian and English "
                      "characters) ; 775 (Microsoft)"),
    QT_TRANSLATE_NOOP("Charsets", "770 / IBM Baltic / Lithuanian Standard RST 1095-89"),
    QT_TRANSLATE_NOOP("Charsets",
                      "771 / KBL / Baltic Amadeus (Lithuanian and Russian characters) ; 773 "
                      "Lithuanian (mix of 771 and 775)"),
    QT_TRANSLATE_NOOP("Charsets", "Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13"),
    QT_TRANSLATE_NOOP("Charsets", "Latin-4 / ISO-8859-4 ; Latin-6 / ISO-8859-10"),
    QT_TRANSLATE_NOOP("Charsets", "UTF-8 BOM (byte order mark)"),
    QT_TRANSLATE_NOOP("Charsets", "UTF-8"),
    QT_TRANSLATE_NOOP("Charsets", "ASCII (Lithuanian letters without diacritics)"),
    QT_TRANSLATE_NOOP("Charsets", "771 / KBL / Baltic Amadeus (Lithuanian and Russian characters)"),
    QT_TRANSLATE_NOOP("Charsets",
                      "772 / Lithuanian Standard LST 1284:1993 (Lithuanian and Russian "
                      "characters)"),
    QT_TRANSLATE_NOOP("Charsets", "773 Lithuanian (mix of 771 and 775)"),
    QT_TRANSLATE_NOOP("Charsets",
                      "774 / Lithuanian Standard LST 1283:1993 (Lithuanian and English "
                      "characters)"),
    QT_TRANSLATE_NOOP("Charsets", "775 (Microsoft)"),
    QT_TRANSLATE_NOOP("Charsets", "Windows-1257 / IBM Baltic RIM"),
    QT_TRANSLATE_NOOP("Charsets", "Latin-7 / ISO-8859-13"),
    QT_TRANSLATE_NOOP("Charsets", "Latin-4 / ISO-8859-4"),
    QT_TRANSLATE_NOOP("Charsets", "Latin-6 / ISO-8859-10"),
    QT_TRANSLATE_NOOP("Charsets", "UTF-16 little-endian"),
    QT_TRANSLATE_NOOP("Charsets", "UTF-16 big-endian"),
};

// Texts of Qt 6's own that Debian's older Lithuanian catalogue of Qt lacks:
// the buttons of the message and file dialogs, the memos' context menu, and
// the file dialog's type column, whose context Qt 6 renamed.
[[maybe_unused]] constexpr const char* kQtTexts[] = {
    QT_TRANSLATE_NOOP("QPlatformTheme", "OK"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "Cancel"),
    QT_TRANSLATE_NOOP("QGnomeTheme", "&OK"),
    QT_TRANSLATE_NOOP("QGnomeTheme", "&Cancel"),
    QT_TRANSLATE_NOOP("QWidgetTextControl", "&Copy"),
    QT_TRANSLATE_NOOP("QWidgetTextControl", "Select All"),
    QT_TRANSLATE_NOOP("QAbstractFileIconProvider", "Folder"),
    QT_TRANSLATE_NOOP("QAbstractFileIconProvider", "File Folder"),
    QT_TRANSLATE_NOOP("QAbstractFileIconProvider", "Drive"),
    QT_TRANSLATE_NOOP("QAbstractFileIconProvider", "Shortcut"),
    QT_TRANSLATE_NOOP("QAbstractFileIconProvider", "Unknown"),
};

QString translatedLabel(std::string_view label) {
  const std::string text(label);
  return QCoreApplication::translate("Charsets", text.c_str());
}

// Qt's catalogue for its own dialogs: Qt 6 splits it by module, Debian's
// qt6-translations-l10n has Lithuanian as the one older qt_lt.qm. An
// installed copy of the program keeps them in translations/ beside itself.
bool loadQtCatalogue(QTranslator& translator) {
  const QStringList folders = {
      QLibraryInfo::path(QLibraryInfo::TranslationsPath),
      QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
  };
  for (const QString& folder : folders) {
    for (const char* name : {"qtbase_lt", "qt_lt"}) {
      if (translator.load(QString::fromLatin1(name), folder)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

QString systemLanguage() {
  const QLocale system = QLocale::system();
  return system.uiLanguages().value(0, system.name());
}

bool isLithuanian(const QString& language, const QString& system) {
  const QString wanted = language.trimmed();
  return QLocale(wanted.isEmpty() ? system : wanted).language() == QLocale::Lithuanian;
}

QString storedLanguage(const StartupPaths& paths) {
  namespace settings = varnok::settings;
  const auto location =
      settings::locate_settings_file(toPath(paths.executable_dir), toPath(paths.config_parent));
  // A file that cannot be read is reported by the window; here it is empty.
  const auto read = settings::read_ini_file(location.ini_filename);
  const std::string language = settings::read_settings(read.document, "").language;
  return QString::fromUtf8(language.data(), static_cast<qsizetype>(language.size()));
}

Translations::Translations(const QString& language) : lithuanian_(isLithuanian(language)) {
  if (!lithuanian_) {
    return;
  }
  if (loadQtCatalogue(qt_)) {
    QCoreApplication::installTranslator(&qt_);
  }
  // Installed last, so looked up first: it also holds the few texts of Qt's
  // that Qt's catalogue lacks.
  if (own_.load(QStringLiteral(":/i18n/varnok_lt.qm"))) {
    QCoreApplication::installTranslator(&own_);
  }
}

Translations::~Translations() {
  QCoreApplication::removeTranslator(&own_);
  QCoreApplication::removeTranslator(&qt_);
}

QString charsetLabel(varnok::CharsetIndex c) {
  return translatedLabel(varnok::charset_label(c));
}

QString encodingLabel(varnok::Encoding e) {
  return translatedLabel(varnok::encoding_label(e));
}
