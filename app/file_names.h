// File names between the window's text and the file system. On Linux a name
// is bytes; keeping paths as std::filesystem::path below the window means
// names that are not UTF-8 still reach the right file.
#pragma once

#include <QFile>
#include <QString>
#include <filesystem>

inline std::filesystem::path toPath(const QString& name) {
#ifdef _WIN32
  return {name.toStdWString()};
#else
  const QByteArray bytes = QFile::encodeName(name);
  return {std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))};
#endif
}

// A name as a person reads it in a message: bytes that are not UTF-8 are
// shown as \xHH instead of vanishing into replacement characters, so the file
// can still be told apart and found.
QString displayName(const std::filesystem::path& path);

inline QString fromPath(const std::filesystem::path& path) {
#ifdef _WIN32
  return QString::fromStdWString(path.native());
#else
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}
