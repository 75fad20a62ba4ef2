// The program's open and save file dialogs: Qt's own dialog on every desktop, naming each
// listed file's type and icon by its name alone. A dialog that read the files it lists
// would open the database's files too, and the close of that descriptor drops the locks
// SQLite holds on them.
#pragma once

#include <optional>

#include <QAbstractFileIconProvider>
#include <QString>

class QWidget;

namespace tw {

/// Names a file's type and icon from its name (its extension) and whether it is a folder;
/// never opens or reads a file, and never asks the desktop (whose icon look-ups read files).
class FileNameIconProvider : public QAbstractFileIconProvider {
 public:
  QIcon icon(IconType type) const override;
  QIcon icon(const QFileInfo& info) const override;
  QString type(const QFileInfo& info) const override;
};

/// Whether a file dialog opens or saves.
enum class FileDialogMode { Open, Save };

/// Shows the program's file dialog, modal, and answers the chosen file's full path, or
/// std::nullopt when it is cancelled. `filter` is in Qt's form ("Text (*.txt);;All (*)");
/// `start` is the folder it starts in, or a file to propose (its folder, when that exists,
/// is where it starts). An Open dialog takes an existing file only; a Save dialog asks
/// before it answers a file that exists.
std::optional<QString> AskFileName(FileDialogMode mode, QWidget* parent, const QString& caption,
                                   const QString& filter, const QString& start);

}  // namespace tw
