// A step that follows work already stored: the words of its wait for another program.
#pragma once

#include <string>

namespace ado {

/// While one lives on a thread, every wait of a statement of that thread for another
/// program's lock that runs out or is stopped ends a step that follows work already stored (a
/// payment posted, a run done): its words (LockWaitRanOutWords, LockWaitStoppedWords) tell what
/// is stored and what the step left undone, in place of "nothing was saved. Try again when it
/// has finished.", which would have the clerk do the stored work a second time. The innermost
/// one speaks.
class StoredBeforeWait {
 public:
  /// `told`: the end of the sentence after the wait's first part, what is stored and what is
  /// not ("the payment on citation 1/1003 is saved, but the citation is still on docket #2");
  /// `retry`: what Retry does, where the box of a request sent outside any transaction offers
  /// one (the broker sends the request again), with Cancel; empty for none. `title`: that box's.
  explicit StoredBeforeWait(std::string told, std::string retry = {}, std::string title = {});
  ~StoredBeforeWait();
  StoredBeforeWait(const StoredBeforeWait&) = delete;
  StoredBeforeWait& operator=(const StoredBeforeWait&) = delete;

  /// The innermost one alive on this thread; nullptr when none is.
  static const StoredBeforeWait* Current();
  const std::string& told() const { return told_; }
  const std::string& retry() const { return retry_; }
  const std::string& title() const { return title_; }

 private:
  std::string told_;
  std::string retry_;
  std::string title_;
  StoredBeforeWait* outer_;
};

}  // namespace ado
