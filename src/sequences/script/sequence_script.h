// The script face of sequences: the bodies of the properties of "[[ZTSequence]]", bound by the sequence
// registration. Receivers that designate no sequence raise the TypeError "type error".
#pragma once

#include <string_view>

#include "script/binding.h"

namespace zt {

QXString* SequenceNameGet(This self);
void SequenceNameSet(This self, std::string_view v);
double SequenceLengthGet(This self);
void SequenceLengthSet(This self, double v);

}  // namespace zt
