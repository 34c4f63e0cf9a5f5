// The brush world loader: converts each lump of a version-29 file into its
// in-memory records on the hunk, checking every number the file gives against the
// file and the arrays it indexes, then splits the submodels into slots of their own.
#include "render/model_brush.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/hunk.h"
#include "core/text.h"
#include "platform/ps2/sys.h"
#include "render/default_texture.h"
#include "render/model.h"
#include "render/sky.h"

// Reads a version-29 brush world from a file buffer into hunk records on loadmodel.
// Mod_LoadBrushModel checks the header's lump table, then calls one reader per lump in a fixed
// order, because each reader checks the indices it reads against arrays filled before it. So
// vertices come before edges, edges before surface edges, textures before mappings, planes and
// mappings before faces, faces before mark surfaces and nodes, leaves before nodes, and nodes and
// clip nodes before submodels. Finally each submodel after the first gets a slot named "*n"
// holding a copy of the model with its own ranges, all sharing the same arrays.
const byte* model_file_base;
int model_file_length;

namespace {

// Filled from the header by Mod_LoadBrushModel, which refuses any lump not lying inside the file,
// so LumpBase plus lump_length stays within the buffer.
int lump_offset[BSP_LUMP_COUNT];
int lump_length[BSP_LUMP_COUNT];

const byte* LumpBase(int lump) { return model_file_base + lump_offset[lump]; }

// Records in a lump of fixed-size records; a remainder is fatal.
int LumpCount(int lump, int record_size) {
  // Example: with 12-byte records, a 25-byte lump leaves 1 byte over and is fatal.
  if (lump_length[lump] % record_size) Sys_Error("MOD_LoadBmodel: funny lump size in %s", loadmodel->name);
  return lump_length[lump] / record_size;
}

// A zero-filled hunk array named after the model.
template <typename T>
T* HunkArray(int64_t count) {
  // The size is worked out in 64 bits, so a large count from the file cannot wrap the int that
  // Hunk_Alloc takes.
  const int64_t size = count * static_cast<int64_t>(sizeof(T));
  if (size > INT32_MAX) Mod_FileError("an array of %lld bytes is too large", static_cast<long long>(size));
  return static_cast<T*>(Hunk_Alloc(static_cast<int>(size), model_load_name));
}

// Only the prefix's length is compared, so "sky" matches "sky", "sky1" and "skyfoo".
bool StartsWith(const char* name, const char* prefix) {
  return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// ---------------------------------------------------------------------------
// Lumps, in the order the loader reads them

void Mod_ReadVertexLump() {
  const int count = LumpCount(LUMP_VERTEXES, BSP_VERTEX_SIZE);
  const byte* in = LumpBase(LUMP_VERTEXES);
  map_vertex* out = HunkArray<map_vertex>(count);
  for (int i = 0; i < count; i++, in += BSP_VERTEX_SIZE)
    for (int j = 0; j < 3; j++) out[i].position[j] = COM_ReadLittleFloat(in + 4 * j);
  loadmodel->vertex_count = count;
  loadmodel->vertices = out;
}

void Mod_ReadEdgeLump() {
  const int count = LumpCount(LUMP_EDGES, BSP_EDGE_SIZE);
  const byte* in = LumpBase(LUMP_EDGES);
  map_edge* out = HunkArray<map_edge>(count);
  for (int i = 0; i < count; i++, in += BSP_EDGE_SIZE) {
    for (int j = 0; j < 2; j++) {
      const int v = COM_ReadLittleUnsignedShort(in + 2 * j);
      // Vertex numbers are unsigned 16-bit, so only the upper bound needs checking, against the
      // vertices already read.
      if (v >= loadmodel->vertex_count)
        Mod_FileError("edge %i names vertex %i of %i", i, v, loadmodel->vertex_count);
      out[i].vertex_numbers[j] = static_cast<uint16_t>(v);
    }
    out[i].cached_edge = 0;
  }
  loadmodel->edge_count = count;
  loadmodel->edges = out;
}

void Mod_ReadSurfaceEdgeLump() {
  const int count = LumpCount(LUMP_SURFEDGES, BSP_SURFEDGE_SIZE);
  const byte* in = LumpBase(LUMP_SURFEDGES);
  int32_t* out = HunkArray<int32_t>(count);
  for (int i = 0; i < count; i++, in += BSP_SURFEDGE_SIZE) {
    const int32_t e = COM_ReadLittleLong(in);
    // A negative number names its edge walked backwards, -5 meaning edge 5; INT32_MIN is refused
    // because negating it overflows.
    if (e == INT32_MIN || (e < 0 ? -e : e) >= loadmodel->edge_count)
      Mod_FileError("surface edge %i names edge %i of %i", i, static_cast<int>(e), loadmodel->edge_count);
    out[i] = e;
  }
  loadmodel->surface_edge_count = count;
  loadmodel->surface_edges = out;
}

// A texture's name as the file has it may hold any byte: messages print it
// escaped, as they print archive entry names.
const char* Mod_TextureName(const char* name, int entry) {
  return COM_PrintableName(name, TEXTURE_NAME_LENGTH, entry);
}

// Links the "+" textures into their animation chains.
void Mod_LinkAnimations(texture** textures, int count) {
  for (int i = 0; i < count; i++) {
    texture* tx = textures[i];
    // Only a '+' texture not yet in a chain starts one; the search that built a chain has already
    // linked its later members, which then have next_frame set.
    if (!tx || tx->name[0] != '+' || tx->next_frame) continue;

    texture* primary[MAX_ANIMATION_FRAMES] = {};
    texture* alternate[MAX_ANIMATION_FRAMES] = {};
    int primary_count = 0;
    int alternate_count = 0;
    for (int j = i; j < count; j++) {
      texture* other = textures[j];
      if (!other || other->name[0] != '+') continue;
      // The starting texture is taken whatever its name; every other texture must match it from
      // the third character on, after the '+' and the frame character.
      if (j != i && std::strcmp(other->name + 2, tx->name + 2) != 0) continue;
      // The character after '+' is the frame: '0'-'9' go to the primary chain, 'a'-'j' are folded
      // to 'A'-'J' and go to the alternate chain, and anything else is fatal.
      int frame = other->name[1];
      if (frame >= 'a' && frame <= 'z') frame -= 'a' - 'A';
      if (frame >= '0' && frame <= '9') {
        frame -= '0';
        primary[frame] = other;
        if (frame + 1 > primary_count) primary_count = frame + 1;
      } else if (frame >= 'A' && frame <= 'J') {
        frame -= 'A';
        alternate[frame] = other;
        if (frame + 1 > alternate_count) alternate_count = frame + 1;
      } else {
        Sys_Error("Bad animating texture %s", Mod_TextureName(tx->name, i));
      }
    }

    // Example: '+0lava', '+1lava' and '+alava' give two primary frames with cycles 0-2 and 2-4 of
    // length 4, each pointing to the other and to '+alava' as alternate; '+alava' alone has cycle
    // 0-2 of length 2 and points to itself and to '+0lava'. Frames '+0' and '+2' without '+1' stop
    // loading.
    for (int n = 0; n < primary_count; n++) {
      texture* frame = primary[n];
      if (!frame) Sys_Error("Missing frame %i of %s", n, Mod_TextureName(tx->name, i));
      frame->cycle_length = primary_count * 2;
      frame->cycle_start = n * 2;
      frame->cycle_end = (n + 1) * 2;
      frame->next_frame = primary[(n + 1) % primary_count];
      if (alternate_count) frame->alternate = alternate[0];
    }
    for (int n = 0; n < alternate_count; n++) {
      texture* frame = alternate[n];
      if (!frame) Sys_Error("Missing frame %i of %s", n, Mod_TextureName(tx->name, i));
      frame->cycle_length = alternate_count * 2;
      frame->cycle_start = n * 2;
      frame->cycle_end = (n + 1) * 2;
      frame->next_frame = alternate[(n + 1) % alternate_count];
      if (primary_count) frame->alternate = primary[0];
    }
  }
}

void Mod_ReadTextureLump() {
  const int length = lump_length[LUMP_TEXTURES];
  // An empty lump leaves the model without textures, and the mapping reader then gives every
  // mapping the default texture.
  if (length == 0) {
    loadmodel->numtextures = 0;
    loadmodel->textures = nullptr;
    return;
  }
  const byte* lump = LumpBase(LUMP_TEXTURES);
  if (length < 4) Mod_FileError("texture lump too short");
  const int count = COM_ReadLittleLong(lump);
  // The lump starts with the count, followed by one 32-bit offset per texture, and all of them
  // must fit inside it.
  if (count < 0 || 4 + 4 * static_cast<int64_t>(count) > length)
    Mod_FileError("texture count %i does not fit the texture lump", count);

  loadmodel->numtextures = count;
  texture** textures = HunkArray<texture*>(count);
  loadmodel->textures = textures;

  for (int i = 0; i < count; i++) {
    const int offset = COM_ReadLittleLong(lump + 4 + 4 * i);
    // An offset of -1 leaves a null entry, which the mapping reader also replaces with the default
    // texture.
    if (offset == -1) continue;
    if (offset < 0 || static_cast<int64_t>(offset) + BSP_MIPTEX_SIZE > length)
      Mod_FileError("texture %i lies outside the texture lump", i);
    const byte* in = lump + offset;

    char name[TEXTURE_NAME_LENGTH];
    std::memcpy(name, in, TEXTURE_NAME_LENGTH);
    // The last byte is forced to NUL, so a name that fills all its bytes loses its last character.
    name[TEXTURE_NAME_LENGTH - 1] = 0;
    const uint32_t width = COM_ReadLittleUnsigned(in + 16);
    const uint32_t height = COM_ReadLittleUnsigned(in + 20);
    if ((width & 15) || (height & 15)) Sys_Error("Texture %s is not 16 aligned", Mod_TextureName(name, i));
    if (width == 0 || height == 0) Mod_FileError("texture %s has no pixels", Mod_TextureName(name, i));
    // Neither side can be longer than the lump has bytes: this also keeps the
    // product below from overflowing.
    if (width > static_cast<uint32_t>(length) || height > static_cast<uint32_t>(length))
      Mod_FileError("texture %s runs past the texture lump", Mod_TextureName(name, i));
    // The four mip levels together take 85/64 of the full level: a 64x64 texture needs 4096 + 1024
    // + 256 + 64 = 5440 bytes. Sides that are multiples of 16 make the division exact.
    const int64_t size = static_cast<int64_t>(width) * height / 64 * 85;
    if (offset + static_cast<int64_t>(BSP_MIPTEX_SIZE) + size > length)
      Mod_FileError("texture %s runs past the texture lump", Mod_TextureName(name, i));
    uint32_t file_offsets[MIP_LEVELS];
    for (int n = 0; n < MIP_LEVELS; n++) {
      file_offsets[n] = COM_ReadLittleUnsigned(in + 24 + 4 * n);
      const int64_t level = static_cast<int64_t>(width >> n) * (height >> n);
      // Level n holds (width >> n) * (height >> n) pixels and must lie within the header and pixel
      // block; its file offset is counted from the start of the texture's header.
      if (file_offsets[n] < BSP_MIPTEX_SIZE || file_offsets[n] + level > BSP_MIPTEX_SIZE + size)
        Mod_FileError("mip level %i of texture %s lies outside it", n, Mod_TextureName(name, i));
    }
    if (StartsWith(name, "sky") && (width != SKY_TEXTURE_WIDTH || height != SKY_TEXTURE_HEIGHT))
      Mod_FileError("sky texture %s is %ux%u, not %ix%i", Mod_TextureName(name, i), width, height,
                    SKY_TEXTURE_WIDTH, SKY_TEXTURE_HEIGHT);
    if (name[0] == '*' && (width < TURBULENT_TEXTURE_MIN_SIZE || height < TURBULENT_TEXTURE_MIN_SIZE))
      Mod_FileError("turbulent texture %s is %ux%u, smaller than %ix%i", Mod_TextureName(name, i), width,
                    height, TURBULENT_TEXTURE_MIN_SIZE, TURBULENT_TEXTURE_MIN_SIZE);

    // The texture record is directly followed by the pixel block, which is why each mip offset is
    // rebased: a level that starts right after the header in the file lands at sizeof(texture)
    // from the record.
    texture* tx =
        static_cast<texture*>(Hunk_Alloc(static_cast<int>(sizeof(texture) + size), model_load_name));
    std::memcpy(tx->name, name, sizeof tx->name);
    tx->width = width;
    tx->height = height;
    for (int n = 0; n < MIP_LEVELS; n++)
      tx->offsets[n] = file_offsets[n] - BSP_MIPTEX_SIZE + static_cast<uint32_t>(sizeof(texture));
    std::memcpy(tx + 1, in + BSP_MIPTEX_SIZE, static_cast<std::size_t>(size));
    textures[i] = tx;

    if (StartsWith(tx->name, "sky")) R_PrepareSkyLayers(tx);
  }

  // Linking waits until the whole array is loaded, since a chain's members are searched for across
  // all later entries.
  Mod_LinkAnimations(textures, count);
}

// Raw lumps: copied onto the hunk, or null when empty.
byte* Mod_CopyRawLump(int lump) {
  const int length = lump_length[lump];
  if (length == 0) return nullptr;
  byte* out = static_cast<byte*>(Hunk_Alloc(length, model_load_name));
  std::memcpy(out, LumpBase(lump), static_cast<std::size_t>(length));
  return out;
}

void Mod_ReadLightingLump() { loadmodel->light_data = Mod_CopyRawLump(LUMP_LIGHTING); }

void Mod_ReadPlaneLump() {
  const int count = LumpCount(LUMP_PLANES, BSP_PLANE_SIZE);
  const byte* in = LumpBase(LUMP_PLANES);
  ::plane* out = HunkArray<::plane>(count);
  for (int i = 0; i < count; i++, in += BSP_PLANE_SIZE) {
    // Bit j of signbits is set when normal component j is negative, so the normal (0, -1, 0) gives
    // 2.
    int bits = 0;
    for (int j = 0; j < 3; j++) {
      out[i].normal[j] = COM_ReadLittleFloat(in + 4 * j);
      if (out[i].normal[j] < 0) bits |= 1 << j;
    }
    out[i].distance = COM_ReadLittleFloat(in + 12);
    // The type is kept from the low byte of the file's 32-bit field.
    out[i].type = static_cast<byte>(COM_ReadLittleLong(in + 16));
    out[i].signbits = static_cast<byte>(bits);
  }
  loadmodel->plane_count = count;
  loadmodel->planes = out;
}

void Mod_ReadTextureMappingLump() {
  const int count = LumpCount(LUMP_TEXINFO, BSP_TEXINFO_SIZE);
  const byte* in = LumpBase(LUMP_TEXINFO);
  texture_mapping* out = HunkArray<texture_mapping>(count);
  for (int i = 0; i < count; i++, in += BSP_TEXINFO_SIZE) {
    texture_mapping* m = &out[i];
    // Row 0 holds the s axis and its offset, and row 1 the t axis and its offset.
    for (int j = 0; j < 8; j++) m->axes[j / 4][j % 4] = COM_ReadLittleFloat(in + 4 * j);
    const vector3 s = {m->axes[0][0], m->axes[0][1], m->axes[0][2]};
    const vector3 t = {m->axes[1][0], m->axes[1][1], m->axes[1][2]};
    const float len = (VectorMagnitude(s) + VectorMagnitude(t)) * 0.5f;
    const double wide = len;
    // An average axis length of 1 gives bias 1; lengths 0.5 and 0.4 average 0.45, which is below
    // 0.49 and gives 3.
    m->mip_bias = wide < 0.32 ? 4 : wide < 0.49 ? 3 : wide < 0.99 ? 2 : 1;

    const int number = COM_ReadLittleLong(in + 32);
    m->flags = COM_ReadLittleLong(in + 36);
    // A world without textures maps every face to the default texture with no flags, and the
    // texture number goes unchecked.
    if (!loadmodel->textures) {
      m->texture = r_default_texture;
      m->flags = 0;
      continue;
    }
    if (number < 0 || number >= loadmodel->numtextures) Sys_Error("miptex >= loadmodel->numtextures");
    m->texture = loadmodel->textures[number];
    if (!m->texture) {
      m->texture = r_default_texture;
      m->flags = 0;
    }
  }
  loadmodel->mapping_count = count;
  loadmodel->mappings = out;
}

// Floor and ceiling are saturated to the int range, so an out-of-range coordinate cannot overflow
// the conversion.
int FloorToInt(float value) { return SaturateToInt(std::floor(static_cast<double>(value))); }
int CeilToInt(float value) { return SaturateToInt(std::ceil(static_cast<double>(value))); }

}  // namespace

void Mod_ComputeSurfaceExtents(surface* s) {
  // Any vertex replaces these starting bounds, and the face loader makes sure a face has at least
  // three edges before calling.
  float mins[2] = {999999, 999999};
  float maxs[2] = {-99999, -99999};
  const texture_mapping* m = s->mapping;
  for (int i = 0; i < s->edge_count; i++) {
    const int e = loadmodel->surface_edges[s->first_edge + i];
    // The vertex taken is where the edge starts in the walk's direction: vertex 0 of a forward
    // edge, vertex 1 of a backward one.
    const map_vertex* v = e >= 0 ? &loadmodel->vertices[loadmodel->edges[e].vertex_numbers[0]]
                                 : &loadmodel->vertices[loadmodel->edges[-e].vertex_numbers[1]];
    for (int j = 0; j < 2; j++) {
      const float value = v->position.x * m->axes[j][0] + v->position.y * m->axes[j][1] +
                          v->position.z * m->axes[j][2] + m->axes[j][3];
      if (value < mins[j]) mins[j] = value;
      if (value > maxs[j]) maxs[j] = value;
    }
  }
  for (int j = 0; j < 2; j++) {
    // Bounds are widened to the 16-texel grid: s running from 3 to 40 gives floor(0.1875) = 0 and
    // ceil(2.5) = 3, so texture_min is 0 and the extent is 48.
    const int low = FloorToInt(mins[j] * 0.0625f);
    const int high = CeilToInt(maxs[j] * 0.0625f);
    const int64_t texture_min = static_cast<int64_t>(low) * 16;
    const int64_t extent = (static_cast<int64_t>(high) - low) * 16;
    if (!(m->flags & TEX_SPECIAL) && extent > MAX_SURFACE_EXTENT) Sys_Error("Bad surface extents");
    s->texture_mins[j] = static_cast<int16_t>(texture_min);
    s->extents[j] = static_cast<int16_t>(extent);
    if (texture_min < INT16_MIN || texture_min > INT16_MAX || extent < INT16_MIN || extent > INT16_MAX)
      s->extents[j] = -1;  // marks a range the record cannot hold; the face loader refuses it
  }
}

float Mod_BoundsRadius(const vector3& mins, const vector3& maxs) {
  vector3 corner;
  // Each axis takes the larger distance from the origin: mins (-10, -4, 0) and maxs (6, 8, 3) give
  // corner (10, 8, 3) and a radius of about 13.15.
  for (int i = 0; i < 3; i++)
    corner[i] = std::fabs(mins[i]) > std::fabs(maxs[i]) ? std::fabs(mins[i]) : std::fabs(maxs[i]);
  return VectorMagnitude(corner);
}

namespace {

void Mod_ReadFaceLump() {
  const int count = LumpCount(LUMP_FACES, BSP_FACE_SIZE);
  const byte* in = LumpBase(LUMP_FACES);
  surface* out = HunkArray<surface>(count);
  loadmodel->surface_count = count;
  loadmodel->surfaces = out;
  // The light lump is read before this, so samples can point into light_data and be checked
  // against its length.
  const int light_length = lump_length[LUMP_LIGHTING];

  for (int i = 0; i < count; i++, in += BSP_FACE_SIZE) {
    surface* s = &out[i];
    const int plane_number = COM_ReadLittleShort(in);
    const int side = COM_ReadLittleShort(in + 2);
    const int32_t first_edge = COM_ReadLittleLong(in + 4);
    const int edge_count = COM_ReadLittleShort(in + 8);
    const int mapping_number = COM_ReadLittleShort(in + 10);
    const int32_t light_offset = COM_ReadLittleLong(in + 16);

    if (plane_number < 0 || plane_number >= loadmodel->plane_count)
      Mod_FileError("face %i names plane %i of %i", i, plane_number, loadmodel->plane_count);
    if (mapping_number < 0 || mapping_number >= loadmodel->mapping_count)
      Mod_FileError("face %i names texture mapping %i of %i", i, mapping_number, loadmodel->mapping_count);
    // A face is a polygon: fewer than three edges leave its texture range undefined.
    if (edge_count < 3 || first_edge < 0 ||
        static_cast<int64_t>(first_edge) + edge_count > loadmodel->surface_edge_count)
      Mod_FileError("face %i has a bad edge range", i);

    s->first_edge = first_edge;
    s->edge_count = edge_count;
    // A nonzero side marks a face that uses the back of its plane.
    s->flags = side ? SURF_PLANEBACK : 0;
    s->plane = loadmodel->planes + plane_number;
    s->mapping = loadmodel->mappings + mapping_number;

    Mod_ComputeSurfaceExtents(s);

    int style_count = 0;
    for (int j = 0; j < MAX_LIGHTSTYLES_PER_FACE; j++) {
      s->styles[j] = in[12 + j];
      // Only the styles before the first 255 are counted: {0, 5, 255, 255} gives 2 and {0, 255, 3,
      // 255} gives 1. The light map holds one block per counted style.
      if (s->styles[j] != 255 && style_count == j) style_count++;
    }

    const char* name = s->mapping->texture->name;
    const bool sky = StartsWith(name, "sky");
    const bool turbulent = !sky && name[0] == '*';
    // Turbulent faces skip this range check because their extents are replaced below; sky faces
    // keep their computed range and are checked.
    if (!turbulent && s->extents[0] < 0) Mod_FileError("face %i has a texture range too large", i);
    if (!turbulent && s->extents[1] < 0) Mod_FileError("face %i has a texture range too large", i);

    if (light_offset == -1) {
      s->samples = nullptr;
    } else {
      int64_t size = 0;
      // Sky and turbulent faces have no light map size to check. For other faces, extents 64 and
      // 32 with 2 styles need 5 * 3 * 2 = 30 bytes.
      if (!sky && !turbulent)
        size = static_cast<int64_t>((s->extents[0] >> 4) + 1) * ((s->extents[1] >> 4) + 1) * style_count;
      // The offset itself must also lie inside the lump, even when the size to check is 0.
      if (light_offset < 0 || light_offset + size > light_length || light_offset >= light_length)
        Mod_FileError("face %i has its light map outside the light lump", i);
      s->samples = loadmodel->light_data + light_offset;
    }

    if (sky) {
      s->flags |= SURF_DRAWSKY | SURF_DRAWTILED;
    } else if (turbulent) {
      s->flags |= SURF_DRAWTURB | SURF_DRAWTILED;
      for (int j = 0; j < 2; j++) {
        // Turbulent faces get one fixed texture range, whatever their vertices gave.
        s->extents[j] = 16384;
        s->texture_mins[j] = -8192;
      }
    }
  }
}

void Mod_ParseMarksurfaces() {
  const int count = LumpCount(LUMP_MARKSURFACES, BSP_MARKSURFACE_SIZE);
  const byte* in = LumpBase(LUMP_MARKSURFACES);
  surface** out = HunkArray<surface*>(count);
  for (int i = 0; i < count; i++) {
    // Surface numbers are unsigned 16-bit, so only the upper bound is checked, against the faces
    // already read.
    const int number = COM_ReadLittleUnsignedShort(in + 2 * i);
    if (number >= loadmodel->surface_count) Sys_Error("Mod_ParseMarksurfaces: bad surface number");
    out[i] = loadmodel->surfaces + number;
  }
  loadmodel->mark_surface_count = count;
  loadmodel->mark_surfaces = out;
}

void Mod_ReadVisibilityLump() { loadmodel->visibility = Mod_CopyRawLump(LUMP_VISIBILITY); }

void Mod_ReadLeafLump() {
  const int count = LumpCount(LUMP_LEAFS, BSP_LEAF_SIZE);
  if (count < 1) Mod_FileError("no leaves");
  const byte* in = LumpBase(LUMP_LEAFS);
  bsp_leaf* out = HunkArray<bsp_leaf>(count);
  for (int i = 0; i < count; i++, in += BSP_LEAF_SIZE) {
    bsp_leaf* leaf = &out[i];
    leaf->contents = COM_ReadLittleLong(in);
    // Leaves are told from nodes by negative contents, and the point hull keeps
    // them in 16-bit children.
    if (leaf->contents >= 0 || leaf->contents < INT16_MIN)
      Mod_FileError("leaf %i has contents %i", i, static_cast<int>(leaf->contents));
    const int32_t visibility = COM_ReadLittleLong(in + 4);
    // A value of -1 gives the leaf no row, and Mod_ExpandVisibility then gives it an all-visible
    // row.
    if (visibility == -1) {
      leaf->visibility = nullptr;
    } else {
      // Only the row's start is checked here; Mod_CheckVisibilityRows later checks that the whole
      // row decodes within the lump.
      if (visibility < 0 || visibility >= lump_length[LUMP_VISIBILITY])
        Mod_FileError("leaf %i has its visibility row outside the visibility lump", i);
      leaf->visibility = loadmodel->visibility + visibility;
    }
    for (int j = 0; j < 3; j++) {
      leaf->mins[j] = static_cast<int16_t>(COM_ReadLittleShort(in + 8 + 2 * j));
      leaf->maxs[j] = static_cast<int16_t>(COM_ReadLittleShort(in + 14 + 2 * j));
    }
    const int first = COM_ReadLittleUnsignedShort(in + 20);
    const int marks = COM_ReadLittleUnsignedShort(in + 22);
    // Both numbers are unsigned 16-bit, so their sum cannot overflow.
    if (first + marks > loadmodel->mark_surface_count)
      Mod_FileError("leaf %i lists mark surfaces past the %i there are", i, loadmodel->mark_surface_count);
    leaf->first_mark_surface = loadmodel->mark_surfaces + first;
    leaf->mark_surface_count = marks;
    for (int j = 0; j < 4; j++) leaf->ambient_levels[j] = in[24 + j];
    // Fragment chains start empty, and R_LinkEntityFragments pushes onto them.
    leaf->efrags = nullptr;
  }
  // This holds the full leaf count for now; the submodel split later replaces leaf_count with each
  // submodel's visible leaves.
  loadmodel->leaf_count = count;
  loadmodel->leaves = out;
}

// Gives every node and leaf its parent, walking the tree from the root with child 0
// first (a leaf that several nodes name keeps the last one). A node named as a
// child twice, or the root named at all, would make the walk loop: refused.
void Mod_LinkParents(bsp_node* nodes, int count) {
  // In the first pass, a node named as a child gets that parent. A second naming, or naming the
  // root, is fatal, so every node has at most one parent and the root has none.
  for (int i = 0; i < count; i++)
    for (bsp_record* child : nodes[i].children) {
      if (BSP_IsLeaf(child)) continue;
      if (child == nodes || child->parent)
        Mod_FileError("node %i is not in a tree", static_cast<int>(static_cast<bsp_node*>(child) - nodes));
      child->parent = &nodes[i];
    }

  // In the second pass, a depth-first walk from the root runs with no stack, climbing back through
  // parent pointers; next_child is the child to visit next, and 2 means both are done.
  bsp_node* root = nodes;
  bsp_node* node = root;
  int next_child = 0;
  for (;;) {
    if (next_child < 2) {
      bsp_record* child = node->children[next_child];
      if (BSP_IsLeaf(child)) {
        child->parent = node;
        next_child++;
      } else {
        node = static_cast<bsp_node*>(child);
        next_child = 0;
      }
      continue;
    }
    if (node == root) break;
    bsp_node* parent = node->parent;
    // The first pass keeps a node from being both children of one parent, so comparing with child
    // 0 tells which child the walk came back from.
    next_child = parent->children[0] == node ? 1 : 2;
    node = parent;
  }
}

void Mod_ReadNodeLump() {
  const int count = LumpCount(LUMP_NODES, BSP_NODE_SIZE);
  const byte* in = LumpBase(LUMP_NODES);
  bsp_node* out = HunkArray<bsp_node>(count);
  for (int i = 0; i < count; i++, in += BSP_NODE_SIZE) {
    bsp_node* node = &out[i];
    const int32_t plane_number = COM_ReadLittleLong(in);
    if (plane_number < 0 || plane_number >= loadmodel->plane_count)
      Mod_FileError("node %i names plane %i of %i", i, static_cast<int>(plane_number),
                    loadmodel->plane_count);
    node->plane = loadmodel->planes + plane_number;
    for (int j = 0; j < 2; j++) {
      // A negative child names a leaf as -(child + 1): -1 is leaf 0 and -5 is leaf 4.
      const int child = COM_ReadLittleShort(in + 4 + 2 * j);
      if (child >= 0) {
        if (child >= count) Mod_FileError("node %i names node %i of %i", i, child, count);
        node->children[j] = out + child;
      } else {
        const int leaf = -(child + 1);
        if (leaf >= loadmodel->leaf_count)
          Mod_FileError("node %i names leaf %i of %i", i, leaf, loadmodel->leaf_count);
        node->children[j] = loadmodel->leaves + leaf;
      }
    }
    for (int j = 0; j < 3; j++) {
      node->mins[j] = static_cast<int16_t>(COM_ReadLittleShort(in + 8 + 2 * j));
      node->maxs[j] = static_cast<int16_t>(COM_ReadLittleShort(in + 14 + 2 * j));
    }
    const int first = COM_ReadLittleUnsignedShort(in + 20);
    const int faces = COM_ReadLittleUnsignedShort(in + 22);
    if (first + faces > loadmodel->surface_count)
      Mod_FileError("node %i lists faces past the %i there are", i, loadmodel->surface_count);
    node->first_surface = static_cast<uint16_t>(first);
    node->surface_count = static_cast<uint16_t>(faces);
    // Contents 0 tells nodes apart from leaves, whose contents are negative.
    node->contents = 0;
  }
  loadmodel->node_count = count;
  // With no nodes, nodes stays null and no parents are linked; the submodel reader then refuses
  // every head node.
  loadmodel->nodes = count ? out : nullptr;
  if (count) Mod_LinkParents(out, count);
}

// The collision walk follows clip-node children until it reaches contents: a node
// that names itself or one above it would keep it going for ever. A depth-first
// walk from every node finds such a child while its target is still on the walk.
// (Clip nodes may be shared between trees; only a cycle is refused.)
void Mod_CheckClipNodesAcyclic(const clip_node* nodes, int count) {
  struct walk_step {
    int32_t node;
    int32_t next_child;
  };
  constexpr byte UNSEEN = 0, ON_WALK = 1, DONE = 2;
  // The two work arrays lie above this hunk mark and are freed at the end, leaving the clip nodes
  // allocated before it in place.
  const int mark = Hunk_GetLowMark();
  byte* state = HunkArray<byte>(count);
  // A node is on the walk at most once, so count steps always suffice.
  walk_step* walk = HunkArray<walk_step>(count);
  for (int start = 0; start < count; start++) {
    if (state[start] != UNSEEN) continue;
    int depth = 0;
    walk[depth++] = {start, 0};
    state[start] = ON_WALK;
    while (depth) {
      walk_step& step = walk[depth - 1];
      if (step.next_child == 2) {
        state[step.node] = DONE;
        depth--;
        continue;
      }
      const int child = nodes[step.node].children[step.next_child++];
      // Negative children are contents and end that branch. A finished node has already been
      // searched from, so a shared subtree is walked only once.
      if (child < 0 || state[child] == DONE) continue;
      // Example: node 0 naming node 1, which names node 0, finds node 0 still on the walk, and the
      // load fails.
      if (state[child] == ON_WALK)
        Mod_FileError("clip node %i names clip node %i, which leads back to it", step.node, child);
      state[child] = ON_WALK;
      walk[depth++] = {child, 0};
    }
  }
  Hunk_FreeToLowMark(mark);
}

void Mod_ReadClipNodeLump() {
  const int count = LumpCount(LUMP_CLIPNODES, BSP_CLIPNODE_SIZE);
  const byte* in = LumpBase(LUMP_CLIPNODES);
  clip_node* out = HunkArray<clip_node>(count);
  for (int i = 0; i < count; i++, in += BSP_CLIPNODE_SIZE) {
    out[i].plane_number = COM_ReadLittleLong(in);
    if (out[i].plane_number < 0 || out[i].plane_number >= loadmodel->plane_count)
      Mod_FileError("clip node %i names plane %i of %i", i, static_cast<int>(out[i].plane_number),
                    loadmodel->plane_count);
    for (int j = 0; j < 2; j++) {
      out[i].children[j] = static_cast<int16_t>(COM_ReadLittleShort(in + 4 + 2 * j));
      // Negative children are contents; nonnegative ones must name a clip node in this lump.
      if (out[i].children[j] >= count)
        Mod_FileError("clip node %i names clip node %i of %i", i, out[i].children[j], count);
    }
  }
  Mod_CheckClipNodesAcyclic(out, count);
  loadmodel->clip_node_count = count;
  loadmodel->clip_nodes = out;

  // Hull 1 is a 32 x 32 x 56 box and hull 2 a 64 x 64 x 88 box; hull 0, a point, is built from the
  // render nodes later.
  static constexpr vector3 hull_mins[3] = {{0, 0, 0}, {-16, -16, -24}, {-32, -32, -24}};
  static constexpr vector3 hull_maxs[3] = {{0, 0, 0}, {16, 16, 32}, {32, 32, 64}};
  for (int h = 1; h <= 2; h++) {
    clip_hull* hull = &loadmodel->hulls[h];
    hull->clip_nodes = out;
    hull->planes = loadmodel->planes;
    hull->first_clip_node = 0;
    hull->last_clip_node = count - 1;
    hull->clip_mins = hull_mins[h];
    hull->clip_maxs = hull_maxs[h];
  }
}

// The entity text always ends with a NUL; an empty lump gives empty text.
void Mod_ReadEntityTextLump() {
  const int length = lump_length[LUMP_ENTITIES];
  // One byte more than the lump, to hold the NUL.
  char* out = static_cast<char*>(Hunk_Alloc(length + 1, model_load_name));
  std::memcpy(out, LumpBase(LUMP_ENTITIES), static_cast<std::size_t>(length));
  out[length] = 0;
  loadmodel->entity_text = out;
}

void Mod_ReadSubmodelLump() {
  const int count = LumpCount(LUMP_MODELS, BSP_MODEL_SIZE);
  if (count < 1) Mod_FileError("no submodels");
  const byte* in = LumpBase(LUMP_MODELS);
  brush_submodel* out = HunkArray<brush_submodel>(count);
  for (int i = 0; i < count; i++, in += BSP_MODEL_SIZE) {
    brush_submodel* sub = &out[i];
    for (int j = 0; j < 3; j++) {
      // Each bound is pushed out by one unit.
      sub->mins[j] = COM_ReadLittleFloat(in + 4 * j) - 1;
      sub->maxs[j] = COM_ReadLittleFloat(in + 12 + 4 * j) + 1;
      sub->origin[j] = COM_ReadLittleFloat(in + 24 + 4 * j);
    }
    for (int j = 0; j < MAX_MAP_HULLS; j++) sub->head_nodes[j] = COM_ReadLittleLong(in + 36 + 4 * j);
    sub->visible_leaves = COM_ReadLittleLong(in + 52);
    sub->first_face = COM_ReadLittleLong(in + 56);
    sub->face_count = COM_ReadLittleLong(in + 60);

    if (sub->head_nodes[0] < 0 || sub->head_nodes[0] >= loadmodel->node_count)
      Mod_FileError("submodel %i starts at node %i of %i", i, static_cast<int>(sub->head_nodes[0]),
                    loadmodel->node_count);
    for (int j = 1; j <= 2; j++)
      if (sub->head_nodes[j] >= loadmodel->clip_node_count)
        Mod_FileError("submodel %i starts hull %i at clip node %i of %i", i, j,
                      static_cast<int>(sub->head_nodes[j]), loadmodel->clip_node_count);
    if (sub->first_face < 0 || sub->face_count < 0 ||
        static_cast<int64_t>(sub->first_face) + sub->face_count > loadmodel->surface_count)
      Mod_FileError("submodel %i has a bad face range", i);
    // Leaf 0 is not counted among the visible leaves, hence the limit of leaf_count - 1.
    if (sub->visible_leaves < 0 || sub->visible_leaves > loadmodel->leaf_count - 1)
      Mod_FileError("submodel %i has %i visible leaves of %i", i, static_cast<int>(sub->visible_leaves),
                    loadmodel->leaf_count - 1);
  }
  // A head node inside a loop of nodes would send every walk from it round for ever.
  for (int i = 0; i < count; i++) {
    const bsp_node* head = &loadmodel->nodes[out[i].head_nodes[0]];
    const bsp_node* node = head;
    // Climbing the parents from a head reaches the root and stops for any node in the root's tree.
    // In a detached loop, such as nodes 5 and 6 naming each other, the climb comes back to the
    // head, and the step limit ends any other endless climb.
    for (int steps = 0; node->parent; steps++) {
      node = node->parent;
      if (node == head || steps > loadmodel->node_count)
        Mod_FileError("submodel %i starts inside a loop of nodes", i);
    }
  }
  // The world's visible leaves set the row length that Mod_CheckVisibilityRows and
  // Mod_ExpandVisibility work to.
  if (out[0].visible_leaves > MAX_VISIBLE_LEAVES)
    Mod_FileError("%i visible leaves, more than a visibility row holds (%i)",
                  static_cast<int>(out[0].visible_leaves), MAX_VISIBLE_LEAVES);
  loadmodel->submodel_count = count;
  loadmodel->submodels = out;
}

// Every leaf's row must expand to the world's row length without reading past the
// visibility lump or writing past the 1024-byte row.
void Mod_CheckVisibilityRows(int visible_leaves) {
  // Row length in bytes, at one bit per visible leaf: 100 leaves give 13 bytes.
  const int row = (visible_leaves + 7) >> 3;
  const int length = lump_length[LUMP_VISIBILITY];
  for (int i = 0; i < loadmodel->leaf_count; i++) {
    const byte* row_start = loadmodel->leaves[i].visibility;
    if (!row_start) continue;
    int at = static_cast<int>(row_start - loadmodel->visibility);
    int written = 0;
    while (written < row) {
      if (at >= length) Mod_FileError("leaf %i has its visibility row outside the visibility lump", i);
      // Decoded as Mod_ExpandVisibility does: a nonzero byte is one output byte, and a zero is
      // followed by a count of zero bytes. Example: 03 00 0C writes 1 and then 12, reaching 13. A
      // zero count writes nothing but still moves on, so the walk ends at the lump's end.
      if (loadmodel->visibility[at]) {
        at++;
        written++;
        continue;
      }
      if (at + 1 >= length) Mod_FileError("leaf %i has its visibility row outside the visibility lump", i);
      written += loadmodel->visibility[at + 1];
      at += 2;
      if (written > MODEL_VISIBILITY_ROW)
        Mod_FileError("leaf %i has a visibility row longer than %i bytes", i, MODEL_VISIBILITY_ROW);
    }
  }
}

// Hull 0 for collision: the render nodes as clip nodes.
void Mod_BuildPointHull() {
  const int count = loadmodel->node_count;
  clip_node* out = HunkArray<clip_node>(count);
  for (int i = 0; i < count; i++) {
    const bsp_node* node = &loadmodel->nodes[i];
    // The plane number is the pointer's offset within the plane array.
    out[i].plane_number = static_cast<int32_t>(node->plane - loadmodel->planes);
    for (int j = 0; j < 2; j++) {
      const bsp_record* child = node->children[j];
      // A leaf child becomes its contents, which the leaf reader kept negative and within 16 bits;
      // a node child becomes its index.
      out[i].children[j] = static_cast<int16_t>(
          BSP_IsLeaf(child) ? child->contents : static_cast<const bsp_node*>(child) - loadmodel->nodes);
    }
  }
  clip_hull* hull = &loadmodel->hulls[0];
  hull->clip_nodes = out;
  hull->planes = loadmodel->planes;
  hull->first_clip_node = 0;
  hull->last_clip_node = count - 1;
  hull->clip_mins = {0, 0, 0};
  hull->clip_maxs = {0, 0, 0};
}

}  // namespace

void Mod_LoadBrushModel(model* mod, const byte* buffer, int length) {
  loadmodel = mod;
  mod->kind = MODEL_BRUSH;
  // The version word needs 4 bytes; the full header size is checked only after the version
  // matches.
  if (length < 4) Mod_FileError("%i bytes are too few for a world", length);
  const int version = COM_ReadLittleLong(buffer);
  if (version != BSP_VERSION)
    Sys_Error("Mod_LoadBrushModel: %s has wrong version number (%i should be %i)", mod->name, version,
              BSP_VERSION);
  if (length < BSP_HEADER_SIZE) Mod_FileError("%i bytes are too few for a world", length);

  model_file_base = buffer;
  model_file_length = length;
  for (int i = 0; i < BSP_LUMP_COUNT; i++) {
    lump_offset[i] = COM_ReadLittleLong(buffer + 4 + 8 * i);
    lump_length[i] = COM_ReadLittleLong(buffer + 8 + 8 * i);
    // Offset plus length is summed in 64 bits, so a huge pair cannot wrap past the check.
    if (lump_offset[i] < 0 || lump_length[i] < 0 ||
        static_cast<int64_t>(lump_offset[i]) + lump_length[i] > length)
      Mod_FileError("lump %i lies outside the file", i);
  }

  Mod_ReadVertexLump();
  Mod_ReadEdgeLump();
  Mod_ReadSurfaceEdgeLump();
  Mod_ReadTextureLump();
  Mod_ReadLightingLump();
  Mod_ReadPlaneLump();
  Mod_ReadTextureMappingLump();
  Mod_ReadFaceLump();
  Mod_ParseMarksurfaces();
  Mod_ReadVisibilityLump();
  Mod_ReadLeafLump();
  Mod_ReadNodeLump();
  Mod_ReadClipNodeLump();
  Mod_ReadEntityTextLump();
  Mod_ReadSubmodelLump();
  // This runs before the split below, while leaf_count still holds every leaf.
  Mod_CheckVisibilityRows(mod->submodels[0].visible_leaves);
  // This needs the nodes, leaves and planes already read.
  Mod_BuildPointHull();

  mod->frame_count = 2;
  mod->flags = 0;

  model* current = mod;
  for (int i = 0; i < current->submodel_count; i++) {
    const brush_submodel* sub = &current->submodels[i];
    // Each submodel's own head nodes become the first clip nodes of its hulls, so hull walks on a
    // slot start at that submodel's tree.
    current->hulls[0].first_clip_node = sub->head_nodes[0];
    for (int j = 1; j < MAX_MAP_HULLS; j++) {
      current->hulls[j].first_clip_node = sub->head_nodes[j];
      current->hulls[j].last_clip_node = current->clip_node_count - 1;
    }
    current->first_model_surface = sub->first_face;
    current->model_surface_count = sub->face_count;
    current->mins = sub->mins;
    current->maxs = sub->maxs;
    current->radius = Mod_BoundsRadius(current->mins, current->maxs);
    current->leaf_count = sub->visible_leaves;

    // The next slot copies the whole record, so it shares every array and the loaded state that
    // Mod_NumForName set before calling the loader, and the next pass overwrites its ranges. With
    // three submodels, the world keeps submodel 0, "*1" gets submodel 1 and "*2" gets submodel 2.
    if (i < current->submodel_count - 1) {
      char name[16];
      std::snprintf(name, sizeof name, "*%i", i + 1);
      model* next = Mod_ForName(name);
      *next = *current;
      std::strcpy(next->name, name);
      loadmodel = next;
      current = next;
    }
  }
}
