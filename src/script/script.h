// Script execution: what other subsystems and tools may use of it.
#pragma once

// ZTIR modules: their decoded form, the reader that verifies and checks them, and the writer.
#include "script/ztir_module.h"

// The IR opcode table: mnemonics and operand kinds.
#include "script/ztir_ops.h"

// The ZTIR text assembler and disassembler.
#include "script/ztir_assembler.h"

// Enum groups and the built-in constant tables, with their registration steps.
#include "script/constant_tables.h"

// The script benchmark harness: the BenchmarkSuite class and its registration step.
#include "script/benchmark_suite.h"

// The message texts raised at more than one site.
#include "script/error_texts.h"
