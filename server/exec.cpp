// The bytecode interpreter. Every statement's global operands are checked once
// when the program loads (PR_CheckStatements); the values the program computes
// (entities, fields, pointers, strings, function numbers) are checked where they
// are used, so a faulty program ends in a run-time error instead of touching
// memory outside the engine's arrays.
#include "server/exec.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "host/host_error.h"
#include "platform/ps2/sys.h"
#include "server/edict.h"
#include "server/server.h"

// Indexed by opcode number, so its order must follow the opcode numbering; PR_PrintStatement reads
// it only after checking op < OPCODE_COUNT. Six opcodes share the name INDIRECT, so a trace does
// not tell them apart.
const char* const pr_opcode_names[OPCODE_COUNT] = {
    "DONE",       "MUL_F",      "MUL_V",      "MUL_FV",    "MUL_VF",    "DIV",      "ADD_F",    "ADD_V",
    "SUB_F",      "SUB_V",      "EQ_F",       "EQ_V",      "EQ_S",      "EQ_E",     "EQ_FNC",   "NE_F",
    "NE_V",       "NE_S",       "NE_E",       "NE_FNC",    "LE",        "GE",       "LT",       "GT",
    "INDIRECT",   "INDIRECT",   "INDIRECT",   "INDIRECT",  "INDIRECT",  "INDIRECT", "ADDRESS",  "STORE_F",
    "STORE_V",    "STORE_S",    "STORE_ENT",  "STORE_FLD", "STORE_FNC", "STOREP_F", "STOREP_V", "STOREP_S",
    "STOREP_ENT", "STOREP_FLD", "STOREP_FNC", "RETURN",    "NOT_F",     "NOT_V",    "NOT_S",    "NOT_ENT",
    "NOT_FNC",    "IF",         "IFNOT",      "CALL0",     "CALL1",     "CALL2",    "CALL3",    "CALL4",
    "CALL5",      "CALL6",      "CALL7",      "CALL8",     "STATE",     "GOTO",     "AND",      "OR",
    "BITAND",     "BITOR",
};

// ---------------------------------------------------------------------------
// Load-time checks of the statements.

// What an operand is, per instruction: unused, one global word, three global
// words, or a branch distance.
enum operand_kind : byte { OPERAND_NONE, OPERAND_WORD, OPERAND_VECTOR, OPERAND_BRANCH };

// The checking kind of a statement's a, b and c operands, each an operand_kind value.
struct operand_kinds {
  byte a, b, c;
};

// Maps an opcode to what PR_CheckStatements must verify for each operand. Opcodes not listed, such
// as scalar arithmetic, comparisons and OP_ADDRESS, take the default of three single words. A call
// checks only its function word a, because the arguments sit in the fixed parameter globals. For
// the pointer stores, b is the pointer word, and PointerAddress checks its target at run time.
static operand_kinds OperandKinds(int op) {
  constexpr byte N = OPERAND_NONE, W = OPERAND_WORD, V = OPERAND_VECTOR, B = OPERAND_BRANCH;
  switch (op) {
    // The returned value may be of any type: one word must lie in the globals, the
    // loader pads the globals so that three words can always be copied.
    case OP_DONE:
    case OP_RETURN: return {W, N, N};
    case OP_MUL_V: return {V, V, W};
    case OP_MUL_FV: return {W, V, V};
    case OP_MUL_VF: return {V, W, V};
    case OP_ADD_V:
    case OP_SUB_V: return {V, V, V};
    case OP_EQ_V:
    case OP_NE_V: return {V, V, W};
    // A vector load reads the entity and field words and writes three words at c.
    case OP_LOAD_V: return {W, W, V};
    case OP_STORE_F:
    case OP_STORE_S:
    case OP_STORE_ENT:
    case OP_STORE_FLD:
    case OP_STORE_FNC:
    case OP_STOREP_F:
    case OP_STOREP_S:
    case OP_STOREP_ENT:
    case OP_STOREP_FLD:
    case OP_STOREP_FNC:
    case OP_STATE: return {W, W, N};
    case OP_STORE_V: return {V, V, N};
    case OP_STOREP_V: return {V, W, N};
    case OP_NOT_F:
    case OP_NOT_S:
    case OP_NOT_ENT:
    // Negation reads a and writes c; b is unused, so any value passes.
    case OP_NOT_FNC: return {W, N, W};
    case OP_NOT_V: return {V, N, W};
    case OP_IF:
    // b is a distance relative to this statement, not a global index.
    case OP_IFNOT: return {W, B, N};
    case OP_GOTO: return {B, N, N};
    default:
      if (op >= OP_CALL0 && op <= OP_CALL8) return {W, N, N};
      return {W, W, W};
  }
}

// Statement faults (pr.statement_faults).
constexpr byte FAULT_OPERAND = 1;  // an operand lies outside the globals
constexpr byte FAULT_BRANCH = 2;   // a branch leads outside the statements
constexpr byte FAULT_END = 3;      // the last statement would run on past the end

// True when an operand of this kind stays inside its array. For example, with 100 globals a word
// at 99 fits, but a vector at 98 does not, because it would need word 100. A branch of -12 from
// statement 10 aims at -2 and fails. Unused operands always fit.
static bool OperandFits(byte kind, int value, int statement) {
  switch (kind) {
    case OPERAND_WORD: return value >= 0 && value + 1 <= pr.header.global_count;
    case OPERAND_VECTOR: return value >= 0 && value + 3 <= pr.header.global_count;
    case OPERAND_BRANCH: {
      // The loop adds value - 1 and then its own 1, so the statement that runs next is exactly
      // statement + value.
      const int target = statement + value;
      return target >= 0 && target < pr.header.statement_count;
    }
    default: return true;
  }
}

// Fills pr.statement_faults with one entry per statement before anything runs. A fault is raised
// only when the faulty statement is reached, so a program whose bad statements never run still
// works.
void PR_CheckStatements() {
  const int count = pr.header.statement_count;
  for (int i = 0; i < count; ++i) {
    const program_statement& s = pr.statements[i];
    // Every entry is written, so no fault from an earlier program can remain.
    pr.statement_faults[i] = 0;
    // An out-of-range opcode has no kinds to check; the loop's own opcode test reports it before
    // the fault table is read.
    if (s.op >= OPCODE_COUNT) continue;  // "Bad opcode" when it runs
    const operand_kinds k = OperandKinds(s.op);
    if (!OperandFits(k.a, s.a, i) || !OperandFits(k.b, s.b, i) || !OperandFits(k.c, s.c, i)) {
      // A branch fault is reported only when the branch is the sole bad operand. If a word operand
      // is also outside the globals, the statement gets FAULT_OPERAND. For example, OP_IF with a
      // good condition and a branch past the end gives FAULT_BRANCH.
      const bool branch = k.a == OPERAND_BRANCH || k.b == OPERAND_BRANCH;
      const bool operands_fit = (k.a == OPERAND_BRANCH || OperandFits(k.a, s.a, i)) &&
                                (k.b == OPERAND_BRANCH || OperandFits(k.b, s.b, i)) &&
                                OperandFits(k.c, s.c, i);
      pr.statement_faults[i] = branch && operands_fit ? FAULT_BRANCH : FAULT_OPERAND;
      continue;
    }
    // Every other opcode, IF, IFNOT and the calls included, can continue at s + 1, which would lie
    // past the array. This test is skipped for statements that already have an operand or branch
    // fault.
    if (i == count - 1 && s.op != OP_DONE && s.op != OP_RETURN && s.op != OP_GOTO)
      pr.statement_faults[i] = FAULT_END;
  }
}

// Any value other than the first two, meaning FAULT_END, gets the last text.
static const char* FaultText(byte fault) {
  switch (fault) {
    case FAULT_OPERAND: return "statement operand outside the globals";
    case FAULT_BRANCH: return "branch outside the program";
    default: return "program runs past its last statement";
  }
}

// ---------------------------------------------------------------------------
// Checked access to edict fields.

// The field word(s) at index field of the entity value, for words words.
static int32_t* FieldAddress(prog_entity entity, int32_t field, int words) {
  // The entity is checked first, so a bad entity is reported before a bad field.
  edict* e = PROG_TO_EDICT(entity);
  // The whole value must fit. With 105 field words, a vector may start at 102 (words 102 to 104)
  // but not at 103.
  if (field < 0 || field > pr.header.entity_field_count - words) PR_RuntimeError("bad field %i", field);
  return ED_FieldWords(e) + field;
}

// The word(s) that a pointer value names: inside one edict's field area.
static int32_t* PointerAddress(int32_t pointer, int words) {
  // A pointer is a byte offset from sv.edicts, as OP_ADDRESS builds it. It must be word aligned
  // and lie within the array's capacity, not only within the edicts in use.
  const int size = pr.edict_size;
  if (!sv.edicts || size <= 0 || pointer < 0 || pointer % 4 != 0 || pointer / size >= sv.max_edicts)
    PR_RuntimeError("bad pointer %i", pointer);
  // The offset inside its edict must land in the field area and leave room for every word. For
  // example, with an edict size of 500 and a header of 100, pointer 1104 is offset 104 of edict 2,
  // which is field word 1; pointer 1050 falls in the header and is refused.
  const int within = pointer % size;
  if (within < EDICT_HEADER_SIZE || within + 4 * words > EDICT_HEADER_SIZE + 4 * pr.header.entity_field_count)
    PR_RuntimeError("bad pointer %i", pointer);
  return reinterpret_cast<int32_t*>(reinterpret_cast<byte*>(sv.edicts) + pointer);
}

// ---------------------------------------------------------------------------
// Calls

int PR_EnterFunction(program_function* f) {
  // The caller's position and function are pushed so that PR_LeaveFunction can resume it. The
  // depth is checked after the push, so the error comes when the depth reaches MAX_STACK_DEPTH.
  pr.stack[pr.depth].statement = pr.current_statement;
  pr.stack[pr.depth].function = pr.current_function;
  pr.depth++;
  if (pr.depth >= MAX_STACK_DEPTH) PR_RuntimeError("stack overflow");

  // The callee's parameter and local globals are saved on the locals stack before they are
  // overwritten, so a recursive call keeps the caller's copies; PR_LeaveFunction restores them.
  const int c = f->local_count;
  if (pr.locals_used + c > LOCALS_STACK_SIZE) PR_RuntimeError("PR_ExecuteProgram: locals stack overflow\n");
  for (int i = 0; i < c; ++i) pr.locals_stack[pr.locals_used + i] = G_INT(f->parameter_start + i);
  pr.locals_used += c;

  // Argument i comes from the parameter slots, which are three words apart, and takes as many
  // words as its size. For example, with a float then a vector, OFS_PARM0 goes to parameter_start,
  // and OFS_PARM0 + 3 to + 5 go to parameter_start + 1 to + 3.
  int destination = f->parameter_start;
  for (int i = 0; i < f->parameter_count; ++i)
    for (int j = 0; j < f->parameter_sizes[i]; ++j) G_INT(destination++) = G_INT(OFS_PARM0 + 3 * i + j);

  pr.current_function = f;
  // One less than the first statement, because the loop increments before it fetches.
  return f->first_statement - 1;
}

// Undoes PR_EnterFunction for pr.current_function, whose local_count decides how many words come
// back, so it must be the function that the matching enter installed. Returns the caller's
// statement, after which the loop's increment continues with the next one.
int PR_LeaveFunction() {
  if (pr.depth <= 0) Sys_Error("prog stack underflow");
  const program_function* f = pr.current_function;
  const int c = f->local_count;
  pr.locals_used -= c;
  if (pr.locals_used < 0) PR_RuntimeError("PR_ExecuteProgram: locals stack underflow\n");
  for (int i = 0; i < c; ++i) G_INT(f->parameter_start + i) = pr.locals_stack[pr.locals_used + i];

  pr.depth--;
  pr.current_function = pr.stack[pr.depth].function;
  return pr.stack[pr.depth].statement;
}

// A built-in is a function with a negative first statement, and its number is the negation, so -5
// calls pr.builtins[5]. Callers send only negative first statements here, so only the upper bound
// is tested.
static void CallBuiltin(const program_function* f) {
  // Negating in 64 bits keeps the most negative 32-bit value representable.
  const int64_t n = -static_cast<int64_t>(f->first_statement);
  if (n >= pr.builtin_count) PR_RuntimeError("Bad builtin call number");
  pr.builtins[n]();
}

// ---------------------------------------------------------------------------
// The loop

#define OPA (pr.globals + st->a)
#define OPB (pr.globals + st->b)
#define OPC (pr.globals + st->c)
// The operand macros address pr.globals by index as floats. INT reads or writes the same word as a
// 32-bit pattern, which entity, string, field and function values need.
#define INT(p) (*reinterpret_cast<int32_t*>(p))

// Runs function fnum until the depth falls back to where this call began. Function 0 and
// out-of-range numbers are refused. A built-in named directly runs with no arguments and no frame.
void PR_ExecuteProgram(prog_function fnum) {
  if (fnum <= 0 || fnum >= pr.header.function_count) {
    if (pr.global_struct && pr.global_struct->self) ED_Print(PROG_TO_EDICT(pr.global_struct->self));
    Host_Error("PR_ExecuteProgram: NULL function");
  }
  program_function* f = &pr.functions[fnum];
  if (f->first_statement < 0) {
    // A built-in named where a function belongs (a think or touch, say): run it.
    pr.argument_count = 0;
    CallBuiltin(f);
    return;
  }

  // The runaway budget counts every statement of this run, including those of the functions it
  // calls.
  int runaway = PROGRAM_RUNAWAY;
  pr.trace = 0;
  // A return that brings the depth back to this value ends the run, so a run started while another
  // is in progress stops at its own level.
  const int exit_depth = pr.depth;
  int s = PR_EnterFunction(f);

  for (;;) {
    ++s;
    const program_statement* st = &pr.statements[s];
    if (--runaway == 0) PR_RuntimeError("runaway loop error");
    // The count wraps in a very long game rather than overflowing a signed word.
    pr.current_function->profile =
        static_cast<int32_t>(static_cast<uint32_t>(pr.current_function->profile) + 1u);
    pr.current_statement = s;
    if (pr.trace) PR_PrintStatement(st);
    // The opcode is tested first because statement_faults holds 0 for a bad opcode. Both tests
    // come before the switch touches any operand.
    if (st->op >= OPCODE_COUNT) PR_RuntimeError("Bad opcode %i", st->op);
    if (pr.statement_faults[s]) PR_RuntimeError("%s", FaultText(pr.statement_faults[s]));

    switch (st->op) {
      case OP_ADD_F: *OPC = *OPA + *OPB; break;
      case OP_ADD_V:
        OPC[0] = OPA[0] + OPB[0];
        OPC[1] = OPA[1] + OPB[1];
        OPC[2] = OPA[2] + OPB[2];
        break;
      case OP_SUB_F: *OPC = *OPA - *OPB; break;
      case OP_SUB_V:
        OPC[0] = OPA[0] - OPB[0];
        OPC[1] = OPA[1] - OPB[1];
        OPC[2] = OPA[2] - OPB[2];
        break;
      case OP_MUL_F: *OPC = *OPA * *OPB; break;
      case OP_MUL_V: *OPC = OPA[0] * OPB[0] + OPA[1] * OPB[1] + OPA[2] * OPB[2]; break;
      case OP_MUL_FV:
        OPC[0] = *OPA * OPB[0];
        OPC[1] = *OPA * OPB[1];
        OPC[2] = *OPA * OPB[2];
        break;
      case OP_MUL_VF:
        OPC[0] = *OPB * OPA[0];
        OPC[1] = *OPB * OPA[1];
        OPC[2] = *OPB * OPA[2];
        break;
      case OP_DIV: *OPC = *OPA / *OPB; break;

      // Both floats are turned into integers by SaturateToInt, combined bitwise, and stored back
      // as a float: 5 and 3 give 1 for BITAND and 7 for BITOR.
      case OP_BITAND: *OPC = static_cast<float>(SaturateToInt(*OPA) & SaturateToInt(*OPB)); break;
      case OP_BITOR: *OPC = static_cast<float>(SaturateToInt(*OPA) | SaturateToInt(*OPB)); break;

      case OP_GE: *OPC = *OPA >= *OPB; break;
      case OP_LE: *OPC = *OPA <= *OPB; break;
      case OP_GT: *OPC = *OPA > *OPB; break;
      case OP_LT: *OPC = *OPA < *OPB; break;
      case OP_AND: *OPC = *OPA != 0.0f && *OPB != 0.0f; break;
      case OP_OR: *OPC = *OPA != 0.0f || *OPB != 0.0f; break;

      case OP_NOT_F: *OPC = *OPA == 0.0f; break;
      case OP_NOT_V: *OPC = OPA[0] == 0.0f && OPA[1] == 0.0f && OPA[2] == 0.0f; break;
      // True for string 0 and also for a string whose text is empty.
      case OP_NOT_S: *OPC = INT(OPA) == 0 || !*PR_GetString(INT(OPA)); break;
      case OP_NOT_FNC: *OPC = INT(OPA) == 0; break;
      // The world is entity value 0, so this is true for the world.
      case OP_NOT_ENT: *OPC = INT(OPA) == 0; break;

      case OP_EQ_F: *OPC = *OPA == *OPB; break;
      case OP_EQ_V: *OPC = OPA[0] == OPB[0] && OPA[1] == OPB[1] && OPA[2] == OPB[2]; break;
      // Compares the texts, so two different string numbers with equal text count as equal.
      case OP_EQ_S: *OPC = std::strcmp(PR_GetString(INT(OPA)), PR_GetString(INT(OPB))) == 0; break;
      case OP_EQ_E:
      case OP_EQ_FNC: *OPC = INT(OPA) == INT(OPB); break;

      case OP_NE_F: *OPC = *OPA != *OPB; break;
      case OP_NE_V: *OPC = OPA[0] != OPB[0] || OPA[1] != OPB[1] || OPA[2] != OPB[2]; break;
      // Stores the difference of the first unequal bytes rather than 1, so "ab" against "ac" gives
      // -1. The result is non-zero exactly when the texts differ, which is all that IF and IFNOT
      // test.
      case OP_NE_S: {
        const byte* x = reinterpret_cast<const byte*>(PR_GetString(INT(OPA)));
        const byte* y = reinterpret_cast<const byte*>(PR_GetString(INT(OPB)));
        while (*x && *x == *y) ++x, ++y;
        *OPC = static_cast<float>(static_cast<int>(*x) - static_cast<int>(*y));
        break;
      }
      case OP_NE_E:
      case OP_NE_FNC: *OPC = INT(OPA) != INT(OPB); break;

      case OP_STORE_F:
      case OP_STORE_ENT:
      case OP_STORE_FLD:
      case OP_STORE_S:
      // Copies a into b: unlike the arithmetic opcodes, here b is the destination.
      case OP_STORE_FNC: INT(OPB) = INT(OPA); break;
      case OP_STORE_V:
        INT(OPB + 0) = INT(OPA + 0);
        INT(OPB + 1) = INT(OPA + 1);
        INT(OPB + 2) = INT(OPA + 2);
        break;

      case OP_STOREP_F:
      case OP_STOREP_ENT:
      case OP_STOREP_FLD:
      case OP_STOREP_S:
      // b holds a pointer built by OP_ADDRESS, and the word in a is written to that edict field.
      case OP_STOREP_FNC: *PointerAddress(INT(OPB), 1) = INT(OPA); break;
      case OP_STOREP_V: {
        int32_t* p = PointerAddress(INT(OPB), 3);
        p[0] = INT(OPA + 0);
        p[1] = INT(OPA + 1);
        p[2] = INT(OPA + 2);
        break;
      }

      case OP_ADDRESS: {
        edict* e = PROG_TO_EDICT(INT(OPA));
        // Once the server is active, no field address of entity 0 may be taken; while a map loads
        // this is allowed.
        if (e == sv.edicts && sv.state == SERVER_ACTIVE) PR_RuntimeError("assignment to world entity");
        FieldAddress(INT(OPA), INT(OPB), 1);  // checks the field
        // The pointer is the entity value (a byte offset) plus the header plus four bytes per
        // field word. For example, entity 1000 and field 3 give 1000 + EDICT_HEADER_SIZE + 12,
        // which PointerAddress maps back to field word 3 of that edict.
        INT(OPC) = INT(OPA) + EDICT_HEADER_SIZE + 4 * INT(OPB);
        break;
      }

      case OP_LOAD_F:
      case OP_LOAD_FLD:
      case OP_LOAD_ENT:
      case OP_LOAD_S:
      case OP_LOAD_FNC: INT(OPC) = *FieldAddress(INT(OPA), INT(OPB), 1); break;
      case OP_LOAD_V: {
        const int32_t* p = FieldAddress(INT(OPA), INT(OPB), 3);
        INT(OPC + 0) = p[0];
        INT(OPC + 1) = p[1];
        INT(OPC + 2) = p[2];
        break;
      }

      // The condition is tested as a 32-bit word, not a float, so -0.0 counts as true. A branch of
      // 3 at statement 10 sets s to 12, and the loop's increment runs statement 13.
      case OP_IFNOT:
        if (!INT(OPA)) s += st->b - 1;  // the loop adds the 1 back
        break;
      case OP_IF:
        if (INT(OPA)) s += st->b - 1;
        break;
      case OP_GOTO: s += st->a - 1; break;

      case OP_CALL0:
      case OP_CALL1:
      case OP_CALL2:
      case OP_CALL3:
      case OP_CALL4:
      case OP_CALL5:
      case OP_CALL6:
      case OP_CALL7:
      case OP_CALL8: {
        // The opcode itself gives the number of arguments placed in the parameter slots: CALL3
        // gives 3.
        pr.argument_count = st->op - OP_CALL0;
        const prog_function called = INT(OPA);
        if (!called) PR_RuntimeError("NULL function");
        if (called < 0 || called >= pr.header.function_count)
          PR_RuntimeError("bad function number %i", called);
        program_function* callee = &pr.functions[called];
        // A built-in runs at once, with no frame and no change to s, so the statement after the
        // call runs next.
        if (callee->first_statement < 0) {
          CallBuiltin(callee);
          break;
        }
        // PR_EnterFunction saves pr.current_statement, which equals s here, so the callee's return
        // resumes right after this call.
        s = PR_EnterFunction(callee);
        break;
      }

      case OP_DONE:
      case OP_RETURN:
        // Words, not floats: entity and string values are bit patterns.
        G_INT(OFS_RETURN + 0) = INT(OPA + 0);
        G_INT(OFS_RETURN + 1) = INT(OPA + 1);
        G_INT(OFS_RETURN + 2) = INT(OPA + 2);
        s = PR_LeaveFunction();
        // Only the return of the function entered at the start of this run brings the depth back
        // to exit_depth; inner returns continue in their caller.
        if (pr.depth == exit_depth) return;
        break;

      // Sets self's next think to 0.1 seconds after the time global, its frame to the float in a,
      // and its think function to b.
      case OP_STATE: {
        edict* e = PROG_TO_EDICT(pr.global_struct->self);
        e->v.next_think = static_cast<float>(static_cast<double>(pr.global_struct->time) + 0.1);
        e->v.frame = *OPA;
        e->v.think = INT(OPB);
        break;
      }
    }
  }
}

#undef OPA
#undef OPB
#undef OPC
#undef INT

// ---------------------------------------------------------------------------
// Reports

[[noreturn]] void PR_RuntimeError(const char* format, ...) {
  // The message is formatted first and cut at 1023 characters. Then the statement, the call stack
  // and the message are printed before the run is abandoned.
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);

  // The statement's print shows a bad operand as a bad value, never raising again.
  if (pr.statements && pr.current_statement >= 0 && pr.current_statement < pr.header.statement_count)
    PR_PrintStatement(&pr.statements[pr.current_statement]);
  PR_StackTrace();
  Con_PrintFormatted("%s\n", message);
  PR_AbandonRun();
}

// Resets the call depth, the locals stack and the current function, so the next PR_ExecuteProgram
// starts empty. The parameter and local globals saved by the abandoned calls are not written back.
void PR_AbandonRun() {
  // The whole machine starts again from the top: the call depth and the locals
  // that the abandoned calls had saved.
  pr.depth = 0;
  pr.locals_used = 0;
  pr.current_function = nullptr;
  Host_Error("Program error");
}

// Prints depth + 1 lines, innermost first: the current function, then each saved frame. The last
// line is the function that was current when the outermost call was entered; it may be null, which
// shows as <NO FUNCTION>.
void PR_StackTrace() {
  if (pr.depth == 0) {
    Con_PrintFormatted("<NO STACK>\n");
    return;
  }
  const program_function* f = pr.current_function;
  for (int i = pr.depth; i >= 0; --i) {
    if (!f)
      Con_PrintFormatted("<NO FUNCTION>\n");
    else
      Con_PrintFormatted("%12s : %s\n", PR_GetString(f->source_file), PR_GetString(f->name));
    if (i > 0) f = pr.stack[i - 1].function;
  }
}

// "%i(%s)%s", or "%i(?)", padded to 20 characters and one more blank. The value is
// left out for the name-only form.
static const char* OperandText(int index, bool with_value, char* line, int size) {
  // The definition is looked up before the range test, and failing either one gives the bare index
  // form.
  const program_definition* def = ED_GlobalDefAtOffset(index);
  if (!def || index < 0 || index >= pr.header.global_count) {
    std::snprintf(line, static_cast<size_t>(size), "%i(?)", index);
  } else if (with_value) {
    const char* value = PR_ValueToText(def->type, reinterpret_cast<const program_value*>(&pr.globals[index]));
    std::snprintf(line, static_cast<size_t>(size), "%i(%s)%s", index, PR_GetString(def->name), value);
  } else {
    std::snprintf(line, static_cast<size_t>(size), "%i(%s)", index, PR_GetString(def->name));
  }
  // Short texts are padded with blanks to 20 characters and then get one more blank, so "12(self)"
  // becomes 21 characters.
  int length = static_cast<int>(std::strlen(line));
  while (length < 20 && length < size - 2) line[length++] = ' ';
  line[length++] = ' ';
  line[length] = 0;
  return line;
}

// Each form has its own static buffer, and its text stays valid until the next call of the same
// form.
static const char* GlobalText(int index) {
  static char line[512];
  return OperandText(index, true, line, sizeof(line));
}

static const char* GlobalNameText(int index) {
  static char line[512];
  return OperandText(index, false, line, sizeof(line));
}

// Prints one statement on one line: the opcode name padded to ten columns, then its operands. An
// unknown opcode prints only its operands.
void PR_PrintStatement(const program_statement* s) {
  if (s->op < OPCODE_COUNT) {
    const char* name = pr_opcode_names[s->op];
    Con_PrintFormatted("%s ", name);
    for (int i = static_cast<int>(std::strlen(name)); i < 10; ++i) Con_PrintFormatted(" ");
  }
  if (s->op == OP_IF || s->op == OP_IFNOT) {
    Con_PrintFormatted("%sbranch %i", GlobalText(s->a), s->b);
  } else if (s->op == OP_GOTO) {
    Con_PrintFormatted("branch %i", s->a);
  } else if (s->op >= OP_STORE_F && s->op <= OP_STORE_FNC) {
    Con_PrintFormatted("%s", GlobalText(s->a));
    Con_PrintFormatted("%s", GlobalNameText(s->b));
  } else {
    // Operands equal to 0 are left out, so global 0 never appears here. The result c is shown by
    // name only; during a trace it is printed before the statement runs.
    if (s->a) Con_PrintFormatted("%s", GlobalText(s->a));
    if (s->b) Con_PrintFormatted("%s", GlobalText(s->b));
    if (s->c) Con_PrintFormatted("%s", GlobalNameText(s->c));
  }
  Con_PrintFormatted("\n");
}

// Lists the ten functions that ran the most statements, busiest first, by repeatedly taking the
// largest positive count, printing it while fewer than ten are listed, and zeroing it. The loop
// ends only when no count is above zero, so every positive count is cleared, not only the ten
// shown. Ties go to the earlier function.
void PR_Profile_f() {
  int listed = 0;
  for (;;) {
    program_function* best = nullptr;
    int max = 0;
    for (int i = 0; i < pr.header.function_count && pr.functions; ++i) {
      if (pr.functions[i].profile > max) {
        max = pr.functions[i].profile;
        best = &pr.functions[i];
      }
    }
    if (!best) return;
    if (listed < 10) Con_PrintFormatted("%7i %s\n", best->profile, PR_GetString(best->name));
    listed++;
    best->profile = 0;
  }
}
