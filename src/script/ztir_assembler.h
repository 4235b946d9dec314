// The ZTIR text form: an assembler from text to modules and a disassembler back, used by the ztasm tool
// and by tests that keep their modules inline. The syntax is described in tools/ztasm/README.md.
#pragma once

#include <string>
#include <string_view>

#include "script/ztir_module.h"

namespace zt {

// Assembles text into a module without validating it, so that tests can build modules the reader must
// refuse. Errors carry the text line.
ZtirResult<ZtirModule> AssembleZtir(std::string_view text);

// Text that AssembleZtir turns back into the same module (registers, constants and blocks by number).
std::string DisassembleZtir(const ZtirModule& module);

}  // namespace zt
