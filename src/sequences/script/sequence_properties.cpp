// Properties of sequence (and timeline) handles on "[[ZTSequence]]".
#include <cmath>
#include <string>

#include "core/boxes.h"
#include "core/script_errors.h"
#include "sequences/error_texts.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/script/sequence_script.h"

namespace zt {

namespace {

CSequence* SequenceOf(This self) {
  CSequence* sequence = ValueToSequence(self.value);
  if (sequence == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return sequence;
}

}  // namespace

// The script's own name for the sequence, apart from the resource name lookups use; "" until written.
QXString* SequenceNameGet(This self) {
  const CSequence* sequence = SequenceOf(self);
  return QXString::FromCString(sequence->scriptName ? sequence->scriptName->c_str() : "");
}

void SequenceNameSet(This self, std::string_view v) {
  // Up to the first NUL, as a C string would keep it.
  SequenceOf(self)->scriptName = std::string(v.substr(0, v.find('\0')));
}

double SequenceLengthGet(This self) { return SequenceOf(self)->length; }

// A negative length is stored as 0; NaN is kept.
void SequenceLengthSet(This self, double v) { SequenceOf(self)->length = v < 0 ? 0.0f : static_cast<float>(v); }

}  // namespace zt
