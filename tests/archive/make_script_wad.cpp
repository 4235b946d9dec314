// Writes an archive for the program's end-to-end tests with the runtime's own archive writer.
//
//   make_script_wad OUT [scpt:NAME[:MODULE]]... [raw:ID]...
//
// Each scpt item is one record of the "SCPT" chunk (a script name and, when given, the ZTIR module file of
// its code block); each raw item is a chunk of that ID with a 4-byte payload.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/test_wad.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: make_script_wad OUT [scpt:NAME[:MODULE]]... [raw:ID]...\n";
    return 2;
  }
  zt::testing::TestWad wad;
  std::vector<zt::testing::TestRecord> scripts;
  std::vector<std::string> raw;
  for (int i = 2; i < argc; ++i) {
    const std::string item = argv[i];
    if (item.starts_with("raw:")) {
      raw.push_back(item.substr(4));
      continue;
    }
    if (!item.starts_with("scpt:")) {
      std::cerr << "unknown item " << item << "\n";
      return 2;
    }
    const std::string spec = item.substr(5);
    const size_t colon = spec.find(':');
    zt::testing::TestRecord record{spec.substr(0, colon), {}, std::nullopt};
    if (colon == std::string::npos) {
      record.ints.push_back(0);  // no code block
    } else {
      std::ifstream in(spec.substr(colon + 1), std::ios::binary);
      if (!in) {
        std::cerr << "cannot read " << spec.substr(colon + 1) << "\n";
        return 2;
      }
      record.blob = zt::testing::CodeBlock({std::istreambuf_iterator<char>(in), {}});
    }
    scripts.push_back(std::move(record));
  }
  if (!scripts.empty()) wad.Records("SCPT", std::move(scripts));
  for (const std::string& id : raw) wad.Raw(id, {1, 2, 3, 4});
  return wad.Write(argv[1]) ? 0 : 1;
}
