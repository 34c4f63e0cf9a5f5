// The program assembler: the file layout it writes, the fixed system definitions,
// labels, calls, locals and shared constants.
#include "tools/kit/progs_assembler.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// String offsets count from the start of the string table, whose file offset is stored at
// KIT_PROGS_STRINGS. The text runs up to the next NUL.
std::string Text(const kit_bytes& file, int32_t offset) {
  const int32_t strings = Kit_GetLong(file, KIT_PROGS_STRINGS);
  return std::string(reinterpret_cast<const char*>(file.data()) + strings + offset);
}

struct Definition {
  int type, offset;
  std::string name;
};

// Each definition is 8 bytes: a 16-bit type, a 16-bit offset and a 32-bit string offset. Masking
// with 0xffff keeps values above 32767 from turning negative after the sign-extending read.
Definition ReadDefinition(const kit_bytes& file, int table, int index) {
  const size_t at = static_cast<size_t>(Kit_GetLong(file, static_cast<size_t>(table)) + 8 * index);
  return {Kit_GetShort(file, at) & 0xffff, Kit_GetShort(file, at + 2) & 0xffff,
          Text(file, Kit_GetLong(file, at + 4))};
}

}  // namespace

// For each of the six tables, the offset must be a multiple of 4, lie at or after the 60-byte
// header, and offset + count × entry size must stay inside the file. Entry sizes are 8 for
// statements and definitions, 36 for functions, 1 for string bytes and 4 for globals. The
// three-character constant makes the string table's raw length odd, yet it must still begin and
// end with a NUL.
TEST(ProgsAssembler, WritesAlignedTablesInsideTheFile) {
  kit_program p;
  p.AddGlobal("odd", KIT_TYPE_STRING);
  p.StringConstant("abc");  // three characters: the string table needs padding
  p.BeginFunction("main");
  p.EndFunction();
  const kit_bytes file = p.Build();
  EXPECT_EQ(Kit_GetLong(file, 0), 6);
  EXPECT_EQ(Kit_GetLong(file, 4), 5927);
  const int sizes[] = {8, 8, 8, 36, 1, 4};
  const int tables[] = {KIT_PROGS_STATEMENTS, KIT_PROGS_GLOBAL_DEFS, KIT_PROGS_FIELD_DEFS,
                        KIT_PROGS_FUNCTIONS,  KIT_PROGS_STRINGS,     KIT_PROGS_GLOBALS};
  for (int i = 0; i < 6; ++i) {
    const int32_t offset = Kit_GetLong(file, static_cast<size_t>(tables[i]));
    const int32_t count = Kit_GetLong(file, static_cast<size_t>(tables[i]) + 4);
    EXPECT_EQ(offset % 4, 0) << i;
    EXPECT_GE(offset, 60) << i;
    EXPECT_LE(offset + count * sizes[i], static_cast<int32_t>(file.size())) << i;
  }
  const int32_t strings = Kit_GetLong(file, KIT_PROGS_STRINGS);
  const int32_t strings_size = Kit_GetLong(file, KIT_PROGS_STRINGS + 4);
  EXPECT_EQ(file[static_cast<size_t>(strings)], 0);
  EXPECT_EQ(file[static_cast<size_t>(strings + strings_size - 1)], 0);
  EXPECT_EQ(Kit_GetLong(file, 56), 101);
  EXPECT_EQ(Kit_GetLong(file, KIT_PROGS_GLOBALS + 4), p.GlobalCount());
}

// The find helper scans a table in order. When a name is missing it returns type and offset -1, so
// the expectations fail and show -1. A vector occupies three slots, which is why origin_y sits at
// origin + 1.
TEST(ProgsAssembler, SystemDefinitionsSitAtTheirFixedOffsets) {
  kit_program p;
  const kit_bytes file = p.Build();
  // Entry 0 of both tables is the empty definition; each vector is followed by its
  // three component definitions.
  const Definition first_global = ReadDefinition(file, KIT_PROGS_GLOBAL_DEFS, 0);
  EXPECT_EQ(first_global.name, "");
  const Definition first_field = ReadDefinition(file, KIT_PROGS_FIELD_DEFS, 0);
  EXPECT_EQ(first_field.type, KIT_TYPE_VOID);
  const int global_count = Kit_GetLong(file, KIT_PROGS_GLOBAL_DEFS + 4);
  const int field_count = Kit_GetLong(file, KIT_PROGS_FIELD_DEFS + 4);
  auto find = [&file](int table, int count, const std::string& name) {
    for (int i = 0; i < count; ++i) {
      const Definition d = ReadDefinition(file, table, i);
      if (d.name == name) return d;
    }
    return Definition{-1, -1, ""};
  };
  struct Case {
    bool field;
    const char* name;
    int type, offset;
  };
  const Case cases[] = {
      {false, "self", KIT_TYPE_ENTITY, 28},         {false, "time", KIT_TYPE_FLOAT, 31},
      {false, "map_name", KIT_TYPE_STRING, 34},     {false, "spawn_parm_16", KIT_TYPE_FLOAT, 58},
      {false, "trace_entity", KIT_TYPE_ENTITY, 78}, {false, "set_change_parms", KIT_TYPE_FUNCTION, 91},
      {false, "forward_z", KIT_TYPE_FLOAT, 61},     {true, "origin", KIT_TYPE_VECTOR, 10},
      {true, "origin_y", KIT_TYPE_FLOAT, 11},       {true, "classname", KIT_TYPE_STRING, 28},
      {true, "think", KIT_TYPE_FUNCTION, 44},       {true, "spawn_flags", KIT_TYPE_FLOAT, 89},
      {true, "sounds", KIT_TYPE_FLOAT, 100},
  };
  for (const Case& c : cases) {
    const Definition d = c.field ? find(KIT_PROGS_FIELD_DEFS, field_count, c.name)
                                 : find(KIT_PROGS_GLOBAL_DEFS, global_count, c.name);
    EXPECT_EQ(d.type, c.type) << c.name;
    EXPECT_EQ(d.offset, c.offset) << c.name;
  }
}

// The statements checked below, starting from the branch, are: IFNOT, two argument stores, CALL2,
// GOTO and the DONE that EndFunction appends. The branch's b of 5 therefore lands on DONE, and the
// GOTO's a of -4 goes back to the IFNOT. The float parameter takes one slot, so the vector
// parameter starts at n + 1.
TEST(ProgsAssembler, FunctionsLabelsAndCalls) {
  kit_program p;
  const int builtin = p.DeclareBuiltin("probe", 7, {1, 3});
  EXPECT_EQ(p.Float(2), p.Float(2));  // equal constants share one global
  EXPECT_NE(p.Float(2), p.Integer(2));
  const int f = p.BeginFunction("main", {KIT_TYPE_FLOAT, KIT_TYPE_VECTOR});
  const int n = p.Parameter(0);
  EXPECT_EQ(p.Parameter(1), n + 1);
  p.Local(KIT_TYPE_FLOAT);
  const int top = p.NewLabel();
  const int out = p.NewLabel();
  p.PlaceLabel(top);
  const int branch = static_cast<int>(p.Statements().size());
  p.EmitBranch(KIT_TYPE_VOID == 0 ? KOP_IFNOT : 0, n, out);
  p.EmitCall(p.FunctionGlobal("probe"), {{n}, {p.Parameter(1), true}});
  p.EmitGoto(top);
  p.PlaceLabel(out);
  p.EndFunction();

  const auto& s = p.Statements();
  // Argument slots are three wide, so the float goes to KIT_OFS_PARM0 and the vector to
  // KIT_OFS_PARM0 + 3.
  EXPECT_EQ(s[static_cast<size_t>(branch)].b, 5);  // to the DONE after the GOTO
  EXPECT_EQ(s[static_cast<size_t>(branch) + 1].op, KOP_STORE_F);
  EXPECT_EQ(s[static_cast<size_t>(branch) + 1].b, KIT_OFS_PARM0);
  EXPECT_EQ(s[static_cast<size_t>(branch) + 2].op, KOP_STORE_V);
  EXPECT_EQ(s[static_cast<size_t>(branch) + 2].b, KIT_OFS_PARM0 + 3);
  EXPECT_EQ(s[static_cast<size_t>(branch) + 3].op, KOP_CALL2);
  EXPECT_EQ(s[static_cast<size_t>(branch) + 4].a, -4);  // back to the IFNOT
  EXPECT_EQ(s.back().op, KOP_DONE);

  // The top label is placed before any statement is emitted, so the function's first statement is
  // the branch itself. Its local count covers every global from the first parameter up to
  // GlobalCount(), parameters included. A builtin is recorded by its negated number: 7 gives a
  // first statement of -7.
  const kit_function& fn = p.Functions()[static_cast<size_t>(f)];
  EXPECT_EQ(fn.first_statement, branch);
  EXPECT_EQ(fn.parameter_start, n);
  EXPECT_EQ(fn.parameter_sizes, (std::vector<int>{1, 3}));
  EXPECT_EQ(fn.local_count, p.GlobalCount() - n);
  EXPECT_EQ(p.Functions()[static_cast<size_t>(builtin)].first_statement, -7);
}
