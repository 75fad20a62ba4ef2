// The password stores: the system keyring through qtkeychain, and the in-memory one.
#include "desktop/shell/PasswordStore.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace tw {
namespace {

QString Service() { return QCoreApplication::applicationName(); }

// qtkeychain works asynchronously; the login asks and answers in one step, so wait here.
void RunToEnd(QKeychain::Job& job) {
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

PasswordStore*& Installed() {
  static PasswordStore* installed = nullptr;
  return installed;
}

}  // namespace

bool KeychainPasswordStore::Available() {
  if (!available_) {
    // A read of a name nobody writes tells whether a keyring answers at all.
    QKeychain::ReadPasswordJob probe(Service());
    probe.setAutoDelete(false);
    probe.setInsecureFallback(false);
    probe.setKey(QStringLiteral("Availability probe"));
    RunToEnd(probe);
    available_ = probe.error() == QKeychain::NoError || probe.error() == QKeychain::EntryNotFound;
  }
  return *available_;
}

std::optional<QString> KeychainPasswordStore::Read(const QString& name) {
  if (!Available()) return std::nullopt;
  QKeychain::ReadPasswordJob job(Service());
  job.setAutoDelete(false);
  job.setInsecureFallback(false);
  job.setKey(name);
  RunToEnd(job);
  if (job.error() != QKeychain::NoError) return std::nullopt;
  return job.textData();
}

bool KeychainPasswordStore::Write(const QString& name, const QString& password) {
  if (!Available()) return false;
  QKeychain::WritePasswordJob job(Service());
  job.setAutoDelete(false);
  // Never let the library fall back to a plain settings file.
  job.setInsecureFallback(false);
  job.setKey(name);
  job.setTextData(password);
  RunToEnd(job);
  return job.error() == QKeychain::NoError;
}

void KeychainPasswordStore::Forget(const QString& name) {
  if (!Available()) return;
  QKeychain::DeletePasswordJob job(Service());
  job.setAutoDelete(false);
  job.setInsecureFallback(false);
  job.setKey(name);
  RunToEnd(job);
}

std::optional<QString> MemoryPasswordStore::Read(const QString& name) {
  auto found = passwords_.find(name);
  if (!available_ || found == passwords_.end()) return std::nullopt;
  return found->second;
}

bool MemoryPasswordStore::Write(const QString& name, const QString& password) {
  if (!available_) return false;
  passwords_[name] = password;
  return true;
}

PasswordStore& Passwords() {
  if (Installed()) return *Installed();
  static KeychainPasswordStore keyring;
  return keyring;
}

PasswordStore* SetPasswordStore(PasswordStore* store) {
  PasswordStore* previous = Installed();
  Installed() = store;
  return previous;
}

}  // namespace tw
