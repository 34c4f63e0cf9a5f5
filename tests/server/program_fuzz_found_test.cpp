// Game programs the fuzz targets found ending the engine by a crash instead of a
// clean "Program error", rebuilt small with the assembler.
#include <gtest/gtest.h>

#include "server/edict.h"
#include "server/exec.h"
#include "server/progs.h"
#include "tests/support/fatal.h"
#include "tests/support/vm_support.h"
#include "tools/kit/progs_assembler.h"

namespace {

// "main" compares a string global holding an offset that names no text: the
// comparison raises the error, and the report of the statement reads the same
// operand again.
void StartBadStringCompare() {
  kit_program p;
  int bad = p.AddGlobal("bad", KIT_TYPE_STRING);
  int result = p.AddGlobal("result", KIT_TYPE_FLOAT);
  p.SetInt(bad, 0x3FFFFFF0);
  p.BeginFunction("main");
  p.Emit(KOP_EQ_S, bad, bad, result);
  p.EndFunction();
  TestVM_Start(p.Build());
}

// The error built-ins declared as functions of their own, for the engine to call
// directly as it calls a spawn, think or touch function.
void StartErrorEntries() {
  kit_program p;
  p.DeclareBuiltin("error", 10);
  p.DeclareBuiltin("objerror", 11);
  TestVM_Start(p.Build());
  TestVM_SpawnEdicts();
}

}  // namespace

TEST(ProgramFuzzFoundDeathTest, ABadStringInTheFailingStatementEndsInProgramError) {
  for (int trace : {0, 1}) {
    EXPECT_EXIT_PRINTING(
        {
          StartBadStringCompare();
          pr.trace = trace;
          PR_ExecuteProgram(static_cast<prog_function>(ED_FindFunction("main") - pr.functions));
        },
        TEST_HOST_ERROR_STATUS, "bad string offset 1073741808\nHost_Error: Program error\n")
        << "trace " << trace;
  }
}

TEST(ProgramFuzzFoundDeathTest, ErrorBuiltinsRunByTheEngineNameThemselves) {
  struct entry_case {
    const char* builtin;
    const char* report;
  };
  for (const entry_case& c : {entry_case{"error", "======SERVER ERROR in error:\n"},
                              entry_case{"objerror", "======OBJECT ERROR in object_error:\n"}}) {
    EXPECT_EXIT_PRINTING(
        {
          StartErrorEntries();
          PR_ExecuteProgram(static_cast<prog_function>(ED_FindFunction(c.builtin) - pr.functions));
        },
        TEST_HOST_ERROR_STATUS, c.report)
        << c.builtin;
  }
}
