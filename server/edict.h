// The entity dictionary: the edict record, allocation and freeing, the conversions
// between edicts, numbers and program entity values, look-ups of definitions,
// functions and fields by name or offset, value texts for the console and saved
// games, and the console commands that inspect entities.
#pragma once

#include <cstddef>
#include <cstdio>

#include "core/defs.h"
#include "core/link.h"
#include "server/progs.h"
#include "server/server.h"

constexpr int MAX_ENT_LEAFS = 16;

// One entity: the engine header, then the program's field words. The header holds
// links (pointers), so its size follows the target; everything derives it from
// EDICT_HEADER_SIZE. The record continues past `v` with the program's own fields:
// its true size is pr.edict_size.
struct edict {
  int32_t free;
  area_link area;
  int32_t num_leafs;
  int16_t leafnums[MAX_ENT_LEAFS];
  entity_state baseline;
  float free_time;
  entity_fields v;
};
constexpr int EDICT_HEADER_SIZE = static_cast<int>(offsetof(edict, v));

// Field word w of an edict.
inline int32_t* ED_FieldWords(edict* e) { return reinterpret_cast<int32_t*>(&e->v); }

// Numbers and pointers. EDICT_NUM is fatal outside the array's capacity,
// NUM_FOR_EDICT outside the edicts in use.
edict* EDICT_NUM(int n);
int NUM_FOR_EDICT(const edict* e);
inline edict* NEXT_EDICT(edict* e) {
  return reinterpret_cast<edict*>(reinterpret_cast<byte*>(e) + pr.edict_size);
}

// Program entity values. EDICT_TO_PROG of an engine edict; PROG_TO_EDICT of a value
// from the program: one that does not name an edict of the array (beyond its
// capacity, or between two edicts) is a run-time error "bad entity %i".
inline prog_entity EDICT_TO_PROG(const edict* e) {
  return static_cast<prog_entity>(reinterpret_cast<const byte*>(e) -
                                  reinterpret_cast<const byte*>(sv.edicts));
}
edict* PROG_TO_EDICT(prog_entity value);
// The edict number of an entity value, checked like NUM_FOR_EDICT (fatal beyond the
// edicts in use) without touching the edict.
int ED_NumberOfValue(prog_entity value);
// The same, or -1 where ED_NumberOfValue would end the program.
int ED_FindNumberOfValue(prog_entity value);

// Allocation.
void ED_ClearEdict(edict* e);
edict* ED_Alloc();
void ED_Free(edict* e);

// Look-ups.
program_definition* ED_GlobalDefAtOffset(int offset);
program_definition* ED_FieldDefAtOffset(int offset);
program_definition* ED_FindFieldDef(const char* name);
program_definition* ED_FindGlobalDef(const char* name);
program_function* ED_FindFunction(const char* name);
program_value* ED_FieldValueByName(edict* e, const char* name);
// Empties the field-name cache (the loader does this at every load).
void ED_ClearFieldCache();

// Words of a value of this type (bit 15 ignored): 3 for a vector, else 1.
int ED_TypeWords(int type);

// Texts of values, each in a static 256-byte buffer of its own.
const char* PR_ValueToText(int type, const program_value* value);
const char* PR_ValueToSaveText(int type, const program_value* value);

// Printing and saving.
void ED_Print(edict* e);
void ED_PrintNumber(int number);
void ED_WriteEdict(std::FILE* file, edict* e);
void ED_WriteGlobals(std::FILE* file);

// Console commands ("edicts", "edict", "edictcount").
void ED_PrintEdicts_f();
void ED_PrintEdict_f();
void ED_Count_f();
