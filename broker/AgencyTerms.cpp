// The agency's terms and the document template paths: copies of configuration lists 100
// and 116, read once per thread through the broker and kept in the library's state.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "broker/Broker.h"
#include "broker/DocPath.h"
#include "broker/LibraryState.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/Requests.h"
#include "platform/ado/Recordset.h"
#include "platform/settings/ClassRegistration.h"

namespace tw {

/// The agency's words for the things the system handles (list 100). Private to the
/// library: Broker::Vernacular is the way in.
class clsVernacular {
 public:
  /// A new object with a fresh copy of list 100 (see LoadConfigList).
  static std::shared_ptr<clsVernacular> Create();

  /// The list's text for the term, else `Default`, else the term's built-in word (empty
  /// for terms that have none).
  std::string VernacularRetrieve(int32_t Term, const std::string& Default) const;

 private:
  clsVernacular() = default;
  // ElementID -> ElementText of the list's live elements.
  std::map<int32_t, std::string> terms_;
};

namespace {

// "Object variable or With block variable not set": the list is read through the thread's
// Broker, and there is none.
constexpr int32_t kObjectVariableNotSet = 91;

// The words that answer while list 100 holds no text for a term.
const char* BuiltInWord(int32_t term) {
  switch (term) {
    case eVenCitation: return "Citation";
    case eVenOfficer: return "Officer";
    case eVenPlate: return "Plate";
    case eVenJurisdiction: return "Jurisdiction";
    case eVenEarlyFine: return "Early Fine";
    case eVenEstabFine: return "Set Fee";
    case eVenCourtFee: return "Court Fee";
    case eVenNoticeLetter: return "Notice Letter";
    case eVenCourtConvict: return "Court Convict";
    case eVenState: return "State";
    case eVenAgency: return "Agency";
    case eVenOrdinance: return "Ordinance";
    case eVenDMV: return "DMV";
    case eVenCourt: return "Court";
    case eVenAdminFee: return "Admin Fee";
    case eVenPA: return "PA";
    case eVenCheck: return "Check";
    case eVenpostal: return "Zip Code";
    default: return "";
  }
}

// Reads the live elements of a list through the thread's Broker (request 71, with its own
// pair of events and, on failure, its own error box, after which the copy stays empty).
// Elements are kept by ElementID in a sparse map rather than an array sized to the
// highest ElementID: the answers are the same, and a stray huge ElementID costs nothing.
// Rows without a text or with an ElementID below 1 name no term and are skipped.
std::map<int32_t, std::string> LoadConfigList(int32_t configID) {
  std::shared_ptr<Broker> broker = LibraryState::Current().CurrentBroker;
  if (!broker) throw Error(kObjectVariableNotSet, "Object variable or With block variable not set", "TarnwickDB");
  std::map<int32_t, std::string> texts;
  Variant result = broker->Request(bkrConfig_ConfigID, {Variant(configID), Variant("")});
  std::shared_ptr<ado::Recordset> recordset = result.as<ado::Recordset>();
  if (!recordset) return texts;
  for (; !recordset->Eof(); recordset->MoveNext()) {
    const Variant id = recordset->Fields("ElementID").Value();
    const Variant text = recordset->Fields("ElementText").Value();
    if (id.isNull() || text.isNull()) continue;
    const int32_t elementID = id.toLong();
    if (elementID <= 0) continue;
    texts[elementID] = text.toText();
  }
  recordset->Close();
  return texts;
}

std::string Stored(const std::map<int32_t, std::string>& texts, int32_t id) {
  auto it = texts.find(id);
  return it == texts.end() ? std::string() : it->second;
}

// Marks a list as being read on this thread. A term or path asked for from inside the
// broker's events during that read (the program processes its window messages there)
// answers as if the list were empty instead of starting a second read of its own.
class LoadingMark {
 public:
  explicit LoadingMark(bool& flag) : flag_(flag) { flag_ = true; }
  ~LoadingMark() { flag_ = false; }
  LoadingMark(const LoadingMark&) = delete;
  LoadingMark& operator=(const LoadingMark&) = delete;

 private:
  bool& flag_;
};

thread_local bool termsLoading = false;
thread_local bool docPathsLoading = false;

// The thread's copy in `kept`, created on first use; null while that copy is being read.
template <class List>
std::shared_ptr<List> KeptCopy(std::shared_ptr<List>& kept, bool& loading) {
  if (kept) return kept;
  if (loading) return nullptr;
  LoadingMark mark(loading);
  std::shared_ptr<List> list = List::Create();
  kept = list;
  return list;
}

// Anchors ModuleFile to this library's file.
void LibraryAnchor() {}

}  // namespace

std::shared_ptr<clsVernacular> clsVernacular::Create() {
  std::shared_ptr<clsVernacular> terms(new clsVernacular());
  terms->terms_ = LoadConfigList(eCfgVernacular);
  return terms;
}

std::string clsVernacular::VernacularRetrieve(int32_t Term, const std::string& Default) const {
  std::string word = Stored(terms_, Term);
  if (word.empty()) word = Default;
  if (word.empty()) word = BuiltInWord(Term);
  return word;
}

std::shared_ptr<clsDocPath> clsDocPath::Create() {
  std::shared_ptr<clsDocPath> paths(new clsDocPath());
  paths->paths_ = LoadConfigList(eCfgDocPath);
  return paths;
}

std::string clsDocPath::DocPathRetrieve(int32_t DocPath, const std::string& Default) const {
  std::string path = Stored(paths_, DocPath);
  if (path.empty()) path = Default;
  if (path.empty() || path.find_first_of("/\\") != std::string::npos) return path;
  // A bare name is a file of the templates folder and nothing else: the folder itself and
  // its parent are no template.
  if (path == "." || path == "..") return {};
  return (TemplatesFolder() / path).string();
}

std::filesystem::path clsDocPath::TemplatesFolder() {
  if (const char* folder = std::getenv("TARNWICK_TEMPLATES_DIR"); folder && *folder) return folder;
  return ModuleFile(reinterpret_cast<const void*>(&LibraryAnchor)).parent_path() / "templates";
}

std::string Broker::Vernacular(int32_t Term) {
  std::shared_ptr<clsVernacular> terms = KeptCopy(LibraryState::Current().Terms, termsLoading);
  return terms ? terms->VernacularRetrieve(Term, "") : BuiltInWord(Term);
}

std::string Broker::DocPath(int32_t Term) {
  std::shared_ptr<clsDocPath> paths = KeptCopy(LibraryState::Current().DocPaths, docPathsLoading);
  return paths ? paths->DocPathRetrieve(Term, "") : std::string();
}

}  // namespace tw
