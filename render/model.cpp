// The model table, loading by name, the level-change release, and the leaf and
// visibility queries on a loaded world.
#include "render/model.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/cache.h"
#include "core/console.h"
#include "core/files.h"
#include "core/text.h"
#include "platform/ps2/sys.h"
#include "render/model_mesh.h"
#include "render/model_sprite.h"

model model_table[MAX_MOD_KNOWN];
int mod_numknown;
model* loadmodel;
char model_load_name[MODEL_LOAD_NAME_LENGTH];
byte model_all_visible_row[MODEL_VISIBILITY_ROW];
byte model_visibility_row[MODEL_VISIBILITY_ROW];

void Mod_FileError(const char* format, ...) {
  char detail[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(detail, sizeof detail, format, args);
  va_end(args);
  Sys_Error("Bad model file %s: %s", loadmodel ? loadmodel->name : "?", detail);
}

void Mod_Startup() { std::memset(model_all_visible_row, 0xff, sizeof model_all_visible_row); }

// ---------------------------------------------------------------------------
// Lookup and loading

model* Mod_ForName(const char* name) {
  if (!name || !name[0]) Sys_Error("Mod_ForName: NULL name");
  // The name comes from the game program or a server message: one that does not
  // fit the slot's field is refused rather than cut (a cut name would match a
  // different file and never match its own later requests).
  if (std::strlen(name) >= MODEL_NAME_LENGTH) Sys_Error("Mod_ForName: name too long: %s", name);

  model* reusable = nullptr;
  for (int i = 0; i < mod_numknown; i++) {
    model* mod = &model_table[i];
    if (std::strcmp(mod->name, name) == 0) return mod;
    if (mod->load_state == MODEL_UNREFERENCED && (!reusable || mod->kind != MODEL_MESH)) reusable = mod;
  }

  model* mod;
  if (mod_numknown < MAX_MOD_KNOWN) {
    mod = &model_table[mod_numknown++];
  } else {
    if (!reusable) Sys_Error("mod_numknown == MAX_MOD_KNOWN");
    mod = reusable;
    if (mod->kind == MODEL_MESH && Cache_Lookup(&mod->cache)) Cache_Free(&mod->cache);
  }
  std::strcpy(mod->name, name);
  mod->load_state = MODEL_NEEDS_LOADING;
  return mod;
}

model* Mod_NumForName(model* mod, int crash) {
  if (mod->kind == MODEL_MESH) {
    if (Cache_Lookup(&mod->cache)) {
      mod->load_state = MODEL_LOADED;
      return mod;
    }
  } else if (mod->load_state == MODEL_LOADED) {
    return mod;
  }

  // A stale sprite pointer (its hunk is gone) must not look like a cache entry.
  mod->cache.data = nullptr;

  byte stack_buffer[MODEL_STACK_BUFFER];
  const byte* buffer = COM_LoadToBuffer(mod->name, stack_buffer, sizeof stack_buffer);
  if (!buffer) {
    if (crash) Sys_Error("Mod_NumForName: %s not found", mod->name);
    return nullptr;
  }
  const int length = last_file_size;

  COM_BaseName(mod->name, model_load_name, MODEL_LOAD_NAME_LENGTH);
  loadmodel = mod;
  mod->load_state = MODEL_LOADED;

  const int32_t magic = length >= 4 ? COM_ReadLittleLong(buffer) : 0;
  if (magic == MESH_MAGIC)
    Mod_LoadAliasModel(mod, buffer, length);
  else if (magic == SPRITE_MAGIC)
    Mod_LoadSpriteModel(mod, buffer, length);
  else
    Mod_LoadBrushModel(mod, buffer, length);
  return mod;
}

model* Mod_FindAndLoad(const char* name, int crash) { return Mod_NumForName(Mod_ForName(name), crash); }

void Mod_KeepByName(const char* name) {
  model* mod = Mod_ForName(name);
  if (mod->load_state == MODEL_LOADED && mod->kind == MODEL_MESH) Cache_Lookup(&mod->cache);
}

void* Mod_Extradata(model* mod) {
  if (void* data = Cache_Lookup(&mod->cache)) return data;
  Mod_NumForName(mod, 1);
  if (!mod->cache.data) Sys_Error("Mod_Extradata: caching failed");
  return mod->cache.data;
}

void Mod_ReleaseAll() {
  for (int i = 0; i < mod_numknown; i++) {
    model* mod = &model_table[i];
    mod->load_state = MODEL_UNREFERENCED;
    if (mod->kind == MODEL_SPRITE) mod->cache.data = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Leaves and visibility

bsp_leaf* Mod_PointInLeaf(const vector3& point, model* mod) {
  if (!mod || !mod->nodes) Sys_Error("Mod_PointInLeaf: bad model");
  const bsp_record* record = mod->nodes;
  while (!BSP_IsLeaf(record)) {
    const bsp_node* node = static_cast<const bsp_node*>(record);
    const ::plane* p = node->plane;
    const float d = VectorDot(point, p->normal) - p->distance;
    record = d > 0 ? node->children[0] : node->children[1];
  }
  return const_cast<bsp_leaf*>(static_cast<const bsp_leaf*>(record));
}

byte* Mod_ExpandVisibility(const byte* compressed, model* mod) {
  const int row = (mod->leaf_count + 7) >> 3;
  byte* out = model_visibility_row;
  if (!compressed) {
    std::memset(out, 0xff, static_cast<std::size_t>(row));
    return out;
  }
  // The loader checked every row against the lump and the 1024-byte buffer; the
  // clamp keeps a run from writing past the buffer all the same.
  int written = 0;
  while (written < row) {
    if (*compressed) {
      out[written++] = *compressed++;
      continue;
    }
    int count = compressed[1];
    compressed += 2;
    if (count > MODEL_VISIBILITY_ROW - written) count = MODEL_VISIBILITY_ROW - written;
    std::memset(out + written, 0, static_cast<std::size_t>(count));
    written += count;
  }
  return out;
}

byte* Mod_LeafVisibility(bsp_leaf* leaf, model* mod) {
  if (leaf == mod->leaves) return model_all_visible_row;
  return Mod_ExpandVisibility(leaf->visibility, mod);
}

void Mod_CacheList_f() {
  Con_PrintFormatted("Cached models:\n");
  for (int i = 0; i < mod_numknown; i++) {
    const model* mod = &model_table[i];
    Con_PrintFormatted("%8p : %s", mod->cache.data, mod->name);
    if (mod->load_state & MODEL_UNREFERENCED) Con_PrintFormatted(" (!R)");
    if (mod->load_state & MODEL_NEEDS_LOADING) Con_PrintFormatted(" (!P)");
    Con_PrintFormatted("\n");
  }
}
