// Puts the engine's global state back as a fresh process has it. Every record
// that outlives an engine start and points into the memory block, or that a
// module only clears when it first starts, is put back here; reset_globals.txt
// lists every writable global of the engine with what the reset does about it,
// and the reset_guard test holds the two in step.
#include "tests/support/reset_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "client/client.h"
#include "client/client_input.h"
#include "client/client_parse.h"
#include "client/client_tent.h"
#include "client/menu.h"
#include "client/menu_game.h"
#include "client/menu_help.h"
#include "client/menu_multi.h"
#include "client/menu_options.h"
#include "client/screen.h"
#include "client/statusbar.h"
#include "client/view.h"
#include "core/args.h"
#include "core/cache.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/keys.h"
#include "core/memory.h"
#include "core/msg.h"
#include "core/wad.h"
#include "host/host.h"
#include "host/saved_games.h"
#include "net/loopback.h"
#include "net/net.h"
#include "platform/ps2/display.h"
#include "platform/ps2/sys.h"
#include "platform/sim/fileio.h"
#include "render/default_texture.h"
#include "render/draw.h"
#include "render/edge_scan.h"
#include "render/light.h"
#include "render/model.h"
#include "render/particles.h"
#include "render/rasterizer.h"
#include "render/renderer.h"
#include "render/statistics.h"
#include "render/surface_cache.h"
#include "render/triangle.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"

namespace {

// Records whose first values are not zero, copied from the program image before
// any engine code runs (they are constant-initialized, so already set when this
// copy is made), so the reset does not restate the engine's initial values.
const colour_shift fresh_contents_shifts[] = {contents_shift_empty, contents_shift_water,
                                              contents_shift_slime, contents_shift_lava};
const int32_t fresh_menu_setup_cursor = menu_setup_cursor;
const int fresh_standard_game = com_standard_game;
const int fresh_last_file_size = last_file_size;

// Every variable ever registered in this process, with the text it was first
// registered with (registration replaces it with a zone copy): the engine keeps
// no such record, so the test programs register through the wrapper below.
constexpr int MAX_REGISTERED_VARIABLES = 512;
struct registered_variable {
  console_variable* variable;
  const char* first_text;
};
registered_variable registered_variables[MAX_REGISTERED_VARIABLES];
int registered_variable_count;

registered_variable* FindRegistered(const console_variable* variable) {
  for (int i = 0; i < registered_variable_count; i++)
    if (registered_variables[i].variable == variable) return &registered_variables[i];
  return nullptr;
}

[[noreturn]] void ResetFailure(const char* format, const char* name) {
  std::fprintf(stderr, format, name);
  std::fflush(stderr);
  std::abort();
}

// The core: registries, the command buffer, the console, keys, files, the
// picture archive and the message reader.
void ResetCore() {
  // A variable registered past the wrapper could not be put back.
  for (console_variable* variable = cvar_list; variable; variable = variable->next)
    if (!FindRegistered(variable))
      ResetFailure("TestEngine_Reset: variable %s was registered without the tests' record\n",
                   variable->name);
  for (int i = 0; i < registered_variable_count; i++) {
    console_variable* variable = registered_variables[i].variable;
    variable->text = registered_variables[i].first_text;
    variable->value = 0;
    variable->next = nullptr;
  }
  cvar_list = nullptr;
  cvar_server_changed = nullptr;
  command_list = nullptr;
  alias_list = nullptr;
  Cmd_ForgetArguments();  // cmd_argc, cmd_argv, cmd_args
  command_source = 0;
  command_buffer = sizebuf{};
  command_wait = 0;
  cbuf_expansions = cbuf_expansion_state{};

  con = console_state{};
  key_state = key_state_record{};
  key_dest = key_game;

  // The game variants' switches are only ever set, by the arguments of a start.
  com_standard_game = fresh_standard_game;
  com_vandu = com_sorbelin = 0;
  com_proghack = 0;
  last_file_size = fresh_last_file_size;
  com_searchpaths = nullptr;
  com_gamedir[0] = 0;
  com_cachedir[0] = 0;
  wad_base = nullptr;
  wad_lumps = nullptr;
  wad_numlumps = 0;
  network_message = sizebuf{};
  message_read_position = 0;
  message_bad_read = 0;
}

// The host, the network layer and its loopback driver.
void ResetHostAndNetwork() {
  // A load that ended in a fatal error leaves its saved game open. The network
  // recording and the pack files are the file service's descriptors, closed with
  // the platform's.
  if (load_file) std::fclose(load_file);
  load_file = nullptr;
  host_globals = host_state_record{};
  host_profile = host_profile_record{};
  net_state = NET_InitialState();
  loop_client = nullptr;
  loop_server = nullptr;
  loop_connect_pending = 0;
}

// The server and its virtual machine.
void ResetServer() {
  sv = server_state{};
  svs = server_static{};
  pr = program_state{};
  sv_random = std::minstd_rand{};
  ED_ClearFieldCache();  // field_cache, field_cache_next: definitions in the old block
}

// The client, its screen and menus.
void ResetClient() {
  // A case, or a fuzz input, that ended in a fatal error while a demo was being
  // played or recorded leaves its file open.
  if (cl_session.demo_file) std::fclose(cl_session.demo_file);
  cl = client_state{};
  cl_session = CL_StartSession();
  last_keepalive = 0;
  // The level's tables: a case that parses or draws without starting a level
  // reads them as a fresh process has them.
  std::memset(client_entities, 0, sizeof client_entities);
  std::memset(client_static_entities, 0, sizeof client_static_entities);
  std::memset(client_temp_entities, 0, sizeof client_temp_entities);
  client_temp_entity_count = 0;
  std::memset(client_dynamic_lights, 0, sizeof client_dynamic_lights);
  std::memset(client_light_styles, 0, sizeof client_light_styles);
  std::memset(client_efrag_pool, 0, sizeof client_efrag_pool);
  std::memset(client_visible_entities, 0, sizeof client_visible_entities);
  client_visible_entity_count = 0;
  std::memset(client_beams, 0, sizeof client_beams);

  // Buttons and the impulse outlive levels and connections.
  button_state* const buttons[] = {
      &button_moveup, &button_movedown, &button_left,   &button_right,    &button_forward,   &button_back,
      &button_lookup, &button_lookdown, &button_strafe, &button_moveleft, &button_moveright, &button_speed,
      &button_attack, &button_use,      &button_jump,   &button_klook,    &button_mlook};
  for (button_state* button : buttons) *button = button_state{};
  input_impulse = 0;

  // The view's kick, stair smoothing and gamma table.
  effect_forward = effect_right = effect_up = vector3{};
  view_damage_time = view_damage_roll = view_damage_pitch = 0;
  view_old_z = 0;
  view_last_gamma = 0;
  std::memset(view_gamma_table, 0, sizeof view_gamma_table);
  contents_shift_empty = fresh_contents_shifts[0];
  contents_shift_water = fresh_contents_shifts[1];
  contents_shift_slime = fresh_contents_shifts[2];
  contents_shift_lava = fresh_contents_shifts[3];

  // The screen's counters, centred text and icons.
  screen_initialized = 0;
  screen_view_rectangle = view_rectangle{};
  screen_full_updates = 0;
  screen_copy_top = screen_copy_everything = 0;
  screen_loading_picture = screen_loading_disabled = 0;
  screen_loading_start = 0;
  screen_dialog_visible = 0;
  screen_dialog_text = nullptr;
  console_target_lines = console_current_lines = 0;
  console_clear_count = notify_clear_count = 0;
  center_text[0] = 0;
  center_time_left = center_start_time = 0;
  center_lines = center_erase_lines = center_erase_count = 0;
  old_viewsize = old_fov = old_lcd_x = 0;
  slow_frames = 0;
  screen_ram_icon = screen_net_icon = screen_turtle_icon = nullptr;

  // The status bar's pictures and the frag order.
  statusbar_pics = statusbar_pictures{};
  statusbar_show_scores = 0;
  statusbar_updates = 0;
  std::memset(frag_order, 0, sizeof frag_order);
  frag_order_count = 0;

  // The menus: where they stand, their cursors and fields, the pictures cached.
  menu_current = menu_none;
  menu_enter_sound = menu_saved_demo_number = menu_skip_background = 0;
  menu_main_cursor = menu_single_cursor = menu_slot_cursor = 0;
  std::memset(menu_slot_texts, 0, sizeof menu_slot_texts);
  std::memset(menu_slot_loadable, 0, sizeof menu_slot_loadable);
  menu_help_page = menu_quit_previous = menu_quit_from_menu = menu_quit_message = 0;
  menu_multi_cursor = 0;
  menu_setup_cursor = fresh_menu_setup_cursor;
  menu_setup_hostname[0] = menu_setup_name[0] = 0;
  menu_setup_top = menu_setup_bottom = menu_setup_old_top = menu_setup_old_bottom = 0;
  menu_options_cursor = menu_keys_cursor = menu_keys_capturing = 0;
  menu_video_draw_hook = nullptr;
  menu_video_key_hook = nullptr;
  menu_numcachepics = 0;
  std::memset(menu_cachepics, 0, sizeof menu_cachepics);
}

// Models and the renderer.
void ResetRender() {
  mod_numknown = 0;
  std::memset(model_table, 0, sizeof model_table);
  loadmodel = nullptr;
  surface_cache_base = nullptr;
  surface_cache_size = 0;
  surface_cache_rover = nullptr;
  surface_cache_initial_rover = nullptr;
  surface_cache_wrapped = 0;
  surface_cache_thrash = 0;

  // Counters and marks only a fresh process starts from zero: the frame and
  // visible-frame counts, the leaf last marked, the light styles, the time
  // graph's ring and the frame's tallies.
  r_view = view_definition{};
  frame_count = 0;
  visible_frame_count = 0;
  view_leaf = nullptr;
  previous_view_leaf = nullptr;
  underwater_warp = 0;
  previous_underwater_warp = 0;
  view_changed = 0;
  faces_clipped = polygons_emitted = polygons_drawn = 0;
  surfaces_short = edges_short = mesh_models_drawn = 0;
  cache_blocks_built = 0;
  std::memset(light_style_values, 0, sizeof light_style_values);
  dynamic_light_frame = 0;
  std::memset(timing_ring, 0, sizeof timing_ring);
  timing_index = 0;
  R_ResetUsageMaxima();  // edge_usage_max, surface_usage_max
  fullbright_seen = 0;
  // The host's own drawer forms, which tests switch off to compare.
  d_portable_spans = false;
  std::memset(d_host_form_runs, 0, sizeof d_host_form_runs);

  // Records that point into the memory block.
  r_default_texture = nullptr;
  draw_font = nullptr;
  draw_disc = nullptr;
  draw_backtile_pic = nullptr;
  hunk_edges = nullptr;
  surfaces = next_surface = surfaces_end = nullptr;
  surfaces_on_stack = 0;
  edge_capacity = surface_capacity = 0;
  particle_pool = particle_free_list = particle_active_list = nullptr;
  particle_count = 0;
  // The halo's directions are drawn once, on first use; the tracers alternate.
  std::memset(halo_velocities, 0, sizeof halo_velocities);
  tracer_count = 0;
  skin_rows_pixels = nullptr;
  skin_rows_width = 0;
  span_flush_observer = nullptr;
}

// The platform layer: the display and the file handles.
void ResetPlatform() {
  vid = video_definition{};
  std::free(vid_state.frame);  // the 8-bit frame comes from the C library's heap
  vid_state = video_state{};
  // The display build (vid_build) is the program's choice, which a case makes
  // before it starts the engine: the test main puts it back before each case.
  Sim_CloseAllFiles();
  Sys_ResetFileHandles();  // sys_file_handles
}

}  // namespace

// The test and fuzz programs link with --wrap for Cvar_RegisterVariable (by its
// mangled name): every registration comes here first.
extern "C" void __real__Z21Cvar_RegisterVariableP16console_variable(console_variable* variable);
extern "C" void __wrap__Z21Cvar_RegisterVariableP16console_variable(console_variable* variable) {
  if (!FindRegistered(variable)) {
    if (registered_variable_count == MAX_REGISTERED_VARIABLES)
      ResetFailure("Cvar_RegisterVariable: more variables than the tests' record holds, at %s\n",
                   variable->name);
    registered_variables[registered_variable_count++] = {variable, variable->text};
  }
  __real__Z21Cvar_RegisterVariableP16console_variable(variable);
}

void TestEngine_Reset() {
  // A case that uses the memory manager without starting it finds none, never
  // the block an earlier case started.
  memory_state = memory_state_record{};
  cache_head = cache_header{};
  ResetCore();
  ResetHostAndNetwork();
  ResetServer();
  ResetClient();
  ResetRender();
  ResetPlatform();
}

void* TestEngine_NewBlock(int size) {
  // The new block is taken before the old one goes, so that it never lands at the
  // old address: a pointer the reset missed then reads freed memory, which the
  // sanitizer build reports, never the new block.
  static void* block;
  void* const fresh = std::malloc(static_cast<std::size_t>(size));
  if (!fresh) std::abort();
  std::free(block);
  block = fresh;
  return block;
}
