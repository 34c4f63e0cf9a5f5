// The animated mesh loader: reads a version-6 mesh field by field, checks every
// count and number against the file, builds the mesh on the hunk with offsets
// instead of pointers, then moves the whole build into one cache entry.
#include "render/model_mesh.h"

#include <cstring>

#include "core/cache.h"
#include "core/hunk.h"
#include "platform/ps2/sys.h"
#include "render/model.h"
#include "render/model_file.h"
#include "render/rasterizer.h"

namespace {

// The byte distance from the header to a block of the same load. Every such block is allocated
// after the header, so the distance is positive. It stays valid in the cache copy, because the
// whole span is copied in one piece.
int32_t OffsetFrom(const mesh_header* header, const void* block) {
  return static_cast<int32_t>(static_cast<const byte*>(block) - reinterpret_cast<const byte*>(header));
}

// Reads four file bytes in this order: three packed coordinates, then the light-normal index. The
// index is not range-checked here; only Mod_ReadAliasFrame checks it for frame vertices.
mesh_packed_vertex TakePackedVertex(model_file_cursor& cursor) {
  const byte* in = Mod_Take(cursor, 4);
  return {{in[0], in[1], in[2]}, in[3]};
}

// Bounding-box vertices keep only their coordinates.
mesh_packed_vertex BoxVertex(const mesh_packed_vertex& v) { return {{v.v[0], v.v[1], v.v[2]}, 0}; }

// One skin image; returns with the cursor after it.
void Mod_LoadAliasSkin(model_file_cursor& cursor, int32_t* destination, int pixel_count,
                       mesh_header* header) {
  // The pixels are taken before the driver check, so a short file is reported first. Each file
  // pixel is one byte, a palette index.
  const byte* in = Mod_Take(cursor, pixel_count);
  if (r_pixbytes != 1 && r_pixbytes != 2)
    Sys_Error("Mod_LoadAliasSkin: driver set invalid r_pixbytes: %d\n", r_pixbytes);
  // The copy holds pixel_count * r_pixbytes bytes. A 64x32 skin takes 2048 bytes at one byte per
  // pixel and 4096 at two.
  byte* out = Mod_HunkBlock<byte>(static_cast<int64_t>(pixel_count) * r_pixbytes);
  if (r_pixbytes == 1) {
    std::memcpy(out, in, static_cast<std::size_t>(pixel_count));
  } else {
    // With two bytes per pixel, each palette index is replaced by its two-byte entry in
    // palette_16bit_table.
    for (int i = 0; i < pixel_count; i++) std::memcpy(out + 2 * i, &palette_16bit_table[in[i]], 2);
  }
  *destination = OffsetFrom(header, out);
}

// A skin group in the file has a count, then count intervals, then count skin images of
// pixel_count bytes each, read in that order.
void Mod_LoadAliasSkinGroup(model_file_cursor& cursor, int32_t* destination, int pixel_count,
                            mesh_header* header) {
  const int count = Mod_TakeLong(cursor);
  // Each interval takes 4 bytes, so a count above a quarter of the bytes left cannot fit in the
  // file. It is refused before any block is sized from it. For example, 40 bytes left allow at
  // most 10 skins.
  if (count < 1 || count > (cursor.end - cursor.at) / 4) Mod_FileError("a skin group of %i skins", count);
  // The group record and its count mesh_skin_desc records share one block, which Mesh_GroupSkins
  // reaches.
  mesh_skin_group* group = Mod_HunkBlock<mesh_skin_group>(
      sizeof(mesh_skin_group) + static_cast<int64_t>(count) * sizeof(mesh_skin_desc));
  group->count = count;
  *destination = OffsetFrom(header, group);
  group->intervals_offset =
      OffsetFrom(header, Mod_TakeIntervals(cursor, count, "Mod_LoadAliasSkinGroup: interval<=0"));
  for (int i = 0; i < count; i++)
    Mod_LoadAliasSkin(cursor, &Mesh_GroupSkins(group)[i].skin_offset, pixel_count, header);
}

// One frame's packed vertices; every light-normal index must name a normal.
void Mod_ReadAliasFrame(model_file_cursor& cursor, int32_t* destination, int vertex_count,
                        mesh_packed_vertex* bbox_min, mesh_packed_vertex* bbox_max, mesh_header* header,
                        char* name) {
  *bbox_min = BoxVertex(TakePackedVertex(cursor));
  *bbox_max = BoxVertex(TakePackedVertex(cursor));
  // The name field is a fixed 16 bytes in the file.
  const byte* in_name = Mod_Take(cursor, MESH_FRAME_NAME_LENGTH);
  std::memcpy(name, in_name, MESH_FRAME_NAME_LENGTH);
  // The last byte is forced to zero, so a name with no terminator still ends inside the buffer.
  name[MESH_FRAME_NAME_LENGTH - 1] = 0;
  // Four bytes per vertex, laid out as TakePackedVertex reads them. The whole frame is taken
  // before any index is checked, so a short file fails first.
  const byte* in = Mod_Take(cursor, static_cast<int64_t>(vertex_count) * 4);
  byte* out = Mod_HunkBlock<byte>(static_cast<int64_t>(vertex_count) * 4);
  // Only the light-normal byte of each vertex is checked; coordinates keep any value. Nothing is
  // copied until every index has passed.
  for (int i = 0; i < vertex_count; i++)
    if (in[4 * i + 3] >= MESH_NORMAL_COUNT)
      Mod_FileError("frame %s has light-normal index %i", name, in[4 * i + 3]);
  std::memcpy(out, in, static_cast<std::size_t>(vertex_count) * 4);
  *destination = OffsetFrom(header, out);
}

// A frame group in the file has a count, the group's bounding box, count intervals, then count
// frames. Each frame has its own box, name and vertices.
void Mod_LoadAliasGroup(model_file_cursor& cursor, mesh_frame_desc* desc, int vertex_count,
                        mesh_header* header) {
  const int count = Mod_TakeLong(cursor);
  // This uses the same quarter-of-the-remaining-bytes bound as the skin groups, since each
  // interval is 4 bytes.
  if (count < 1 || count > (cursor.end - cursor.at) / 4) Mod_FileError("a frame group of %i frames", count);
  mesh_frame_group* group = Mod_HunkBlock<mesh_frame_group>(
      sizeof(mesh_frame_group) + static_cast<int64_t>(count) * sizeof(mesh_group_frame));
  group->count = count;
  // For a group, the desc's frame_offset names the group block, and its box is the group's box
  // rather than a frame's.
  desc->frame_offset = OffsetFrom(header, group);
  desc->bbox_min = BoxVertex(TakePackedVertex(cursor));
  desc->bbox_max = BoxVertex(TakePackedVertex(cursor));
  group->intervals_offset =
      OffsetFrom(header, Mod_TakeIntervals(cursor, count, "Mod_LoadAliasGroup: interval<=0"));
  for (int i = 0; i < count; i++) {
    mesh_group_frame* member = &Mesh_GroupFrames(group)[i];
    Mod_ReadAliasFrame(cursor, &member->frame_offset, vertex_count, &member->bbox_min, &member->bbox_max,
                       header, desc->name);
  }
}

}  // namespace

// Builds every block of the mesh on the hunk above a saved mark. It then copies the whole span
// into mod->cache and frees the hunk back to the mark.
void Mod_LoadAliasModel(model* mod, const byte* buffer, int length) {
  loadmodel = mod;
  // The mark is taken before any allocation, so Hunk_FreeToLowMark at the end releases every block
  // of this load.
  const int mark = Hunk_GetLowMark();
  model_file_cursor cursor = {buffer, buffer + length};

  // The version lies at bytes 4 to 7 and is read straight from buffer, not through the cursor, so
  // eight bytes must exist first.
  if (length < 8) Mod_FileError("%i bytes are too few for a mesh", length);
  const int version = COM_ReadLittleLong(buffer + 4);
  if (version != MESH_VERSION)
    Sys_Error("%s has wrong version number (%i should be %i)", mod->name, version, MESH_VERSION);
  // The cursor is still at the start of the file, so this takes the full 84-byte header, version
  // included. The fields below are read at fixed offsets into it.
  const byte* in = Mod_Take(cursor, MESH_HEADER_FILE_SIZE);

  const int skin_count = COM_ReadLittleLong(in + 48);
  const int skinwidth = COM_ReadLittleLong(in + 52);
  const int skin_height = COM_ReadLittleLong(in + 56);
  const int vertex_count = COM_ReadLittleLong(in + 60);
  const int triangle_count = COM_ReadLittleLong(in + 64);
  const int frame_count = COM_ReadLittleLong(in + 68);

  // Every count is tested before anything is sized from it.
  if (skin_height > MESH_MAX_SKIN_HEIGHT)
    Sys_Error("model %s has a skin taller than %d", mod->name, MESH_MAX_SKIN_HEIGHT);
  if (vertex_count <= 0) Sys_Error("model %s has no vertices", mod->name);
  if (vertex_count > MESH_MAX_VERTICES) Sys_Error("model %s has too many vertices", mod->name);
  if (triangle_count <= 0) Sys_Error("model %s has no triangles", mod->name);
  // Skin widths must be multiples of 4. Zero passes this test and is refused further down.
  if (skinwidth & 3) Sys_Error("Mod_LoadAliasModel: skinwidth not multiple of 4");
  if (skin_count < 1) Sys_Error("Mod_LoadAliasModel: Invalid # of skins: %d\n", skin_count);
  if (frame_count < 1) Sys_Error("Mod_LoadAliasModel: Invalid # of frames: %d\n", frame_count);
  // Negative or zero widths and heights end here, for example a width of 0, which passed the
  // multiple-of-4 test.
  if (skinwidth <= 0 || skin_height <= 0) Mod_FileError("a skin of %ix%i", skinwidth, skin_height);
  // Computed in 64 bits because the width is not capped. For example, 10,000,000 x 480 is
  // 4,800,000,000, well beyond int.
  const int64_t pixel_count = static_cast<int64_t>(skinwidth) * skin_height;
  // Each skin takes at least its type word and pixels, each triangle 16 bytes and
  // each frame at least 28 bytes plus its vertices.
  if (pixel_count > length || skin_count > length / (4 + pixel_count) || triangle_count > length / 16 ||
      frame_count > length / (28 + 4 * vertex_count))
    Mod_FileError("its counts do not fit its %i bytes", length);

  // One block holds the header, the frame descs, the mesh_info, the st array and the triangles, in
  // that order. With 10 frames of 32-byte descs, info_at is 16 + 320 = 336. Mod_HunkBlock refuses
  // a total above INT32_MAX.
  const int64_t frames_size = static_cast<int64_t>(frame_count) * sizeof(mesh_frame_desc);
  const int64_t info_at = sizeof(mesh_header) + frames_size;
  const int64_t st_at = info_at + sizeof(mesh_info);
  const int64_t triangles_at = st_at + static_cast<int64_t>(vertex_count) * sizeof(mesh_st_vertex);
  const int64_t block_size = triangles_at + static_cast<int64_t>(triangle_count) * sizeof(mesh_triangle);
  mesh_header* header = Mod_HunkBlock<mesh_header>(block_size);
  byte* block = reinterpret_cast<byte*>(header);
  mesh_info* info = reinterpret_cast<mesh_info*>(block + info_at);

  mod->flags = COM_ReadLittleLong(in + 76);
  info->reserved_value = COM_ReadLittleFloat(in + 32);
  info->skin_count = skin_count;
  info->skinwidth = skinwidth;
  info->skin_height = skin_height;
  info->vertex_count = vertex_count;
  info->triangle_count = triangle_count;
  info->frame_count = frame_count;
  // Divided in double, then narrowed to float. A file value of 55 gives 5.
  info->size = static_cast<float>(static_cast<double>(COM_ReadLittleFloat(in + 80)) * (1.0 / 11.0));
  mod->sync_type = COM_ReadLittleLong(in + 72);
  mod->frame_count = frame_count;
  // The file header holds three floats each at byte 8 (scale), byte 20 (origin) and byte 36 (the
  // reserved vector).
  for (int j = 0; j < 3; j++) {
    info->scale[j] = COM_ReadLittleFloat(in + 8 + 4 * j);
    info->scale_origin[j] = COM_ReadLittleFloat(in + 20 + 4 * j);
    info->reserved_vector[j] = COM_ReadLittleFloat(in + 36 + 4 * j);
  }
  // The fixed parts get offsets from the precomputed layout; the later blocks get them from
  // OffsetFrom.
  header->model_offset = static_cast<int32_t>(info_at);

  // Skins
  mesh_skin_desc* skins =
      Mod_HunkBlock<mesh_skin_desc>(static_cast<int64_t>(skin_count) * sizeof(mesh_skin_desc));
  // The skin descs are a separate block after the main one, so their offset is past triangles_at's
  // end.
  header->skins_offset = OffsetFrom(header, skins);
  for (int i = 0; i < skin_count; i++) {
    skins[i].type = Mod_TakeLong(cursor);
    // Type 0 is a single skin; any other value is read as a group. The file's value is kept in
    // type.
    if (skins[i].type == 0)
      Mod_LoadAliasSkin(cursor, &skins[i].skin_offset, static_cast<int>(pixel_count), header);
    else
      Mod_LoadAliasSkinGroup(cursor, &skins[i].skin_offset, static_cast<int>(pixel_count), header);
  }

  // Texture coordinates: inside the skin, and a seam vertex still inside once the
  // renderer moves it by half the skin for a back-side triangle.
  mesh_st_vertex* st = reinterpret_cast<mesh_st_vertex*>(block + st_at);
  header->st_offset = static_cast<int32_t>(st_at);
  // Each vertex takes 12 bytes in the file: the seam flag, then s, then t.
  const byte* st_in = Mod_Take(cursor, static_cast<int64_t>(vertex_count) * 12);
  for (int i = 0; i < vertex_count; i++) {
    const int on_seam = COM_ReadLittleLong(st_in + 12 * i);
    const int s = COM_ReadLittleLong(st_in + 12 * i + 4);
    const int t = COM_ReadLittleLong(st_in + 12 * i + 8);
    if (on_seam != 0 && on_seam != MESH_ON_SEAM) Mod_FileError("vertex %i has seam flag %i", i, on_seam);
    // A seam vertex must leave room for the half-skin move. Skin widths are multiples of 4, so
    // with a width of 64 the limit is 64 - 32 = 32.
    const int s_limit = on_seam ? skinwidth - (skinwidth >> 1) : skinwidth;
    // The INT16_MAX bound keeps the shifts below inside int32: 32767 << 16 is 2,147,418,112.
    if (s < 0 || s > s_limit || t < 0 || t > skin_height || s > INT16_MAX || t > INT16_MAX)
      Mod_FileError("vertex %i has texture coordinates (%i, %i) outside its %ix%i skin", i, s, t, skinwidth,
                    skin_height);
    st[i].on_seam = on_seam;
    st[i].s = s << 16;
    st[i].t = t << 16;
  }

  // Triangles
  mesh_triangle* triangles = reinterpret_cast<mesh_triangle*>(block + triangles_at);
  header->triangles_offset = static_cast<int32_t>(triangles_at);
  // Each triangle takes 16 bytes in the file: faces_front, then three vertex numbers.
  const byte* tri_in = Mod_Take(cursor, static_cast<int64_t>(triangle_count) * 16);
  for (int i = 0; i < triangle_count; i++) {
    triangles[i].faces_front = COM_ReadLittleLong(tri_in + 16 * i);
    for (int j = 0; j < 3; j++) {
      const int v = COM_ReadLittleLong(tri_in + 16 * i + 4 + 4 * j);
      // Every vertex number must index the st array and the frames' vertex arrays, which both have
      // vertex_count entries.
      if (v < 0 || v >= vertex_count) Mod_FileError("triangle %i names vertex %i of %i", i, v, vertex_count);
      triangles[i].vertex_numbers[j] = v;
    }
  }

  // Frames
  for (int i = 0; i < frame_count; i++) {
    // The descs lie directly after the header, inside the main block laid out above.
    mesh_frame_desc* desc = &Mesh_Frames(header)[i];
    desc->type = Mod_TakeLong(cursor);
    if (desc->type == 0)
      Mod_ReadAliasFrame(cursor, &desc->frame_offset, vertex_count, &desc->bbox_min, &desc->bbox_max, header,
                         desc->name);
    else
      Mod_LoadAliasGroup(cursor, desc, vertex_count, header);
  }

  // The bounds are a fixed 32-unit cube around the origin; the frames' boxes are not used for
  // them.
  mod->kind = MODEL_MESH;
  mod->mins = {-16, -16, -16};
  mod->maxs = {16, 16, 16};

  // The blocks lie back to back from the header to the low mark; each block's
  // offset from the header stays the same in the copy.
  const int size = Hunk_GetLowMark() - mark - static_cast<int>(sizeof(hunk_header));
  // The span is copied only when Cache_Alloc returns nonzero. Either way the hunk is freed to the
  // mark, so no block of this load stays on the hunk.
  if (Cache_Alloc(&mod->cache, size, model_load_name))
    std::memcpy(mod->cache.data, header, static_cast<std::size_t>(size));
  Hunk_FreeToLowMark(mark);
}
