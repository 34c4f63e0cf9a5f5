// The bytecode interpreter: running program functions, the call and locals stacks,
// run-time errors with their statement print and stack trace, and "profile".
#pragma once

#include "core/defs.h"
#include "server/progs.h"

// Printed names of the 66 instructions.
extern const char* const pr_opcode_names[OPCODE_COUNT];

// Runs function number f until it returns to the depth it was entered at.
void PR_ExecuteProgram(prog_function f);

// Prints the statement and the call stack and the message, then ends the game with
// Host_Error "Program error".
[[noreturn]] void PR_RuntimeError(const char* format, ...) KELVO_PRINTF(1, 2);

// Resets the call depth and the locals stack and ends the game with Host_Error
// "Program error": the end of every failed run, the error built-ins' too.
[[noreturn]] void PR_AbandonRun();

void PR_PrintStatement(const program_statement* s);
void PR_StackTrace();
void PR_Profile_f();

// The two halves of a call; exposed for the tests.
int PR_EnterFunction(program_function* f);
int PR_LeaveFunction();

// Checks every statement once after loading and fills pr.statement_faults.
void PR_CheckStatements();
