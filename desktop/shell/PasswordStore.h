// Where a saved desktop login keeps its password: the system keyring, never a settings
// file. Tests install an in-memory store in its place.
#pragma once

#include <map>
#include <optional>

#include <QString>

namespace tw {

/// A store of secret texts by name.
class PasswordStore {
 public:
  virtual ~PasswordStore() = default;
  /// True when passwords can be kept at all (a keyring is running); the login disables
  /// its "Save Password" box otherwise.
  virtual bool Available() = 0;
  /// The password kept under `name`, or nothing when none is kept or it cannot be read.
  virtual std::optional<QString> Read(const QString& name) = 0;
  /// Keeps `password` under `name`, replacing any earlier one. Answers false when the
  /// store refused it.
  virtual bool Write(const QString& name, const QString& password) = 0;
  /// Forgets the password kept under `name`; none kept is no error.
  virtual void Forget(const QString& name) = 0;
};

/// The system keyring through qtkeychain, under the service named after the program.
class KeychainPasswordStore : public PasswordStore {
 public:
  bool Available() override;
  std::optional<QString> Read(const QString& name) override;
  bool Write(const QString& name, const QString& password) override;
  void Forget(const QString& name) override;

 private:
  std::optional<bool> available_;
};

/// A store in memory, for tests; `available` false stands for a machine without a keyring.
class MemoryPasswordStore : public PasswordStore {
 public:
  explicit MemoryPasswordStore(bool available = true) : available_(available) {}
  bool Available() override { return available_; }
  std::optional<QString> Read(const QString& name) override;
  bool Write(const QString& name, const QString& password) override;
  void Forget(const QString& name) override { passwords_.erase(name); }
  /// Everything kept, for assertions.
  const std::map<QString, QString>& passwords() const { return passwords_; }

 private:
  bool available_;
  std::map<QString, QString> passwords_;
};

/// The program's password store: the one installed last, or the system keyring.
PasswordStore& Passwords();

/// Installs `store` (nullptr goes back to the system keyring) and answers the one it
/// replaces. The caller keeps ownership.
PasswordStore* SetPasswordStore(PasswordStore* store);

}  // namespace tw
