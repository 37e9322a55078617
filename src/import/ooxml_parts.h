// The parts of the zipped Office Open XML packages (xlsx and xlsb alike): names resolved from
// relationship targets and the relationship lists themselves.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "import/zip_xml.h"

namespace qm::import {

inline std::string folder_of(std::string_view part) {
  auto p = part.rfind('/');
  return p == std::string_view::npos ? std::string() : std::string(part.substr(0, p + 1));
}

// The archive name of a relationship target, relative to the folder of its source part. The
// result is only ever looked up in the archive.
inline std::string resolve_target(std::string_view base_folder, std::string_view target) {
  std::string joined = !target.empty() && target.front() == '/' ? std::string(target.substr(1))
                                                                 : std::string(base_folder) + std::string(target);
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    std::string seg = joined.substr(start, end - start);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = end + 1;
  }
  std::string out;
  for (const auto& s : parts) {
    if (!out.empty()) out += '/';
    out += s;
  }
  return out;
}

inline std::string rels_of(std::string_view part) {
  auto p = part.rfind('/');
  std::string folder = p == std::string_view::npos ? std::string() : std::string(part.substr(0, p + 1));
  std::string file(p == std::string_view::npos ? part : part.substr(p + 1));
  return folder + "_rels/" + file + ".rels";
}

struct Relationship {
  std::string type;
  std::string target;
};

class RelsHandler : public XmlHandler {
 public:
  std::map<std::string, Relationship> by_id;
  Status start(const char* name, XmlAttributes a) override {
    if (xml_local(name) != "Relationship") return {};
    const char* id = a.local("Id");
    const char* target = a.local("Target");
    const char* type = a.local("Type");
    const char* mode = a.local("TargetMode");
    if (!id || !target || (mode && std::string_view(mode) == "External")) return {};
    by_id[id] = {type ? type : "", target};
    return {};
  }
  Status end(const char*) override { return {}; }
};

inline bool type_is(std::string_view type, std::string_view last) {
  return type.size() >= last.size() + 1 && type.substr(type.size() - last.size()) == last &&
         type[type.size() - last.size() - 1] == '/';
}

}  // namespace qm::import
