// The program's file dialogs, which name a listed file by its name and never open it.
#include "ui/FileDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringList>
#include <QStyle>

namespace tw {
namespace {

QIcon StandardIcon(QStyle::StandardPixmap pixmap) { return QApplication::style()->standardIcon(pixmap); }

}  // namespace

QIcon FileNameIconProvider::icon(IconType type) const {
  switch (type) {
    case Computer: return StandardIcon(QStyle::SP_ComputerIcon);
    case Desktop: return StandardIcon(QStyle::SP_DesktopIcon);
    case Trashcan: return StandardIcon(QStyle::SP_TrashIcon);
    case Network: return StandardIcon(QStyle::SP_DriveNetIcon);
    case Drive: return StandardIcon(QStyle::SP_DriveHDIcon);
    case Folder: return StandardIcon(QStyle::SP_DirIcon);
    case File: break;
  }
  return StandardIcon(QStyle::SP_FileIcon);
}

QIcon FileNameIconProvider::icon(const QFileInfo& info) const {
  if (info.isDir()) return icon(Folder);
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
  // The icon theme's files are read, never the file's.
  return QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName(), icon(File)));
}

QString FileNameIconProvider::type(const QFileInfo& info) const {
  if (info.isDir()) return QStringLiteral("Folder");
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
  // A name no pattern knows (tarnwick.db among them) is named by its extension, as the
  // agency's earlier desktops named it.
  if (mime.isDefault()) {
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + QStringLiteral(" File");
  }
  return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

std::optional<QString> AskFileName(FileDialogMode mode, QWidget* parent, const QString& caption,
                                   const QString& filter, const QString& start) {
  // Outlives the dialog, whose folder model keeps asking it.
  FileNameIconProvider icons;
  // A desktop's own dialog runs inside the program and reads what it lists: Qt's is made
  // from the start, so no desktop dialog is ever made, shown or asked.
  const bool nativeAllowed = !QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs);
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
  QFileDialog dialog(parent, caption);
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, !nativeAllowed);
  // Set before the events run that bring the folder's listing: no file is named by the
  // default provider, which reads a file whose name it does not know.
  dialog.setIconProvider(&icons);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(mode == FileDialogMode::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(mode == FileDialogMode::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!filter.isEmpty()) dialog.setNameFilter(filter);
  if (!start.isEmpty()) {
    const QFileInfo proposed(start);
    if (proposed.isDir()) {
      dialog.setDirectory(proposed.absoluteFilePath());
    } else {
      if (proposed.absoluteDir().exists()) dialog.setDirectory(proposed.absolutePath());
      dialog.selectFile(proposed.fileName());
    }
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  return chosen.first();
}

}  // namespace tw
