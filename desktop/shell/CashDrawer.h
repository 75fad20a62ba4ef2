// The workstation's cash drawer: after a receipt is printed the drawer is kicked open by
// writing a short, escape-coded byte sequence to the port or printer it hangs on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include <QByteArray>
#include <QString>

#include "common/Enums.h"  // eCfgCashDrawer and its two elements

namespace tw {

class Broker;

/// The environment variable whose folder is put in front of the /dev paths that the
/// Windows-style port names map to (tests point it at a temporary folder).
inline constexpr const char* kDeviceRootVariable = "TARNWICK_DEVICE_ROOT";

/// Opens the drawer: reads the device and the open command from the database through the
/// program's broker, decodes the command and writes it to the device. A device that cannot
/// be reached is shown in a box, not raised, so the receipt printing that called goes on.
void OpenCashDrawer();

/// The same through the given broker.
void OpenCashDrawer(Broker& broker);

/// Decodes `command` and writes it to `device`, as OpenCashDrawer does with the values it
/// reads. An empty device or command does nothing. A device that maps to nothing, or
/// cannot be opened or written, shows the error under "While Opening Cash Drawer: "
/// and the device; so does one that is a database file this process has open or a file
/// SQLite keeps beside one ("PATH is the database this program is using. …"), which is never
/// opened. No file is ever created or emptied: a plain file gains the bytes at its end, a
/// named pipe is never waited on, and a disk or a folder is refused.
void OpenCashDrawer(const QString& device, const QString& command);

/// The words that refuse `device` as the drawer's device (a setting saved, or the drawer
/// opened): the file it stands for (CashDrawerDevicePath) is a database file this process
/// has open or one SQLite keeps beside it, "PATH is the database this program is using." or
/// "PATH is part of the database this program is using (DATABASE)."; nothing otherwise.
std::optional<QString> CashDrawerDeviceRefusal(const QString& device);

/// The open command decoded into the bytes to send (the command's characters in the
/// Windows-1252 code page, the escapes replaced). Shows the decoding's message boxes.
QByteArray DecodeCashDrawerCommand(const QString& command);

/// The character whose code is the value of the hexadecimal digits of `text` (either
/// case; the empty text gives the code 0), as one byte. An invalid digit shows
/// "Hex command sequence invalid in " and the upper-cased text, and answers the empty text.
/// A value beyond one byte raises tw::Error 5.
QByteArray HexToChar(const QByteArray& text);

/// The file that a drawer device name stands for on this computer: "LPT1:" to "LPT3:"
/// the first of /dev/lpN and /dev/usb/lpN (N one less) that exists, "COMn:" /dev/ttyS(n-1)
/// (names in any case, the colon optional), an absolute path itself. std::nullopt when the
/// name maps to nothing. The /dev paths are prefixed with TARNWICK_DEVICE_ROOT when set.
std::optional<std::filesystem::path> CashDrawerDevicePath(const QString& device);

}  // namespace tw
