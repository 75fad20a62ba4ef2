// clsDocPath: the document template files of configuration list 116, read once when the
// object is created, and the folder that holds the templates named without a folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "common/Variant.h"

namespace tw {

/// A copy of the template list (eDocTypes -> file), taken through the thread's
/// CurrentBroker with request bkrConfig_ConfigID when the object is created. Clients may
/// create their own; Broker::DocPath keeps one per thread for the whole run.
class clsDocPath : public Object {
 public:
  /// A new object with a fresh copy of list 116. A failed request leaves the copy empty
  /// (the broker has shown why); raises 91 when the thread has no Broker, and any error
  /// met while reading the rows.
  static std::shared_ptr<clsDocPath> Create();

  std::string TypeName() const override { return "clsDocPath"; }

  /// The template file of a document type: the list's text for it, else `Default`. A name
  /// without a folder separator ("/" or "\") is a file of TemplatesFolder(); "." and ".."
  /// answer "" so that nothing outside that folder is named. A text holding a separator
  /// is a full path and comes back unchanged; no text at all answers "".
  std::string DocPathRetrieve(int32_t DocPath, const std::string& Default = {}) const;

  /// The folder of the shipped templates: $TARNWICK_TEMPLATES_DIR when set, else the
  /// folder "templates" beside the broker library's file.
  static std::filesystem::path TemplatesFolder();

 private:
  clsDocPath() = default;

  // ElementID -> ElementText of the list's live elements.
  std::map<int32_t, std::string> paths_;
};

}  // namespace tw
