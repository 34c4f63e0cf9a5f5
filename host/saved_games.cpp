// Saved games: the text file of a single-player game (version, description, spawn
// parameters, skill, level, time, light styles, then the globals block and one
// block per entity), written by "save" and read back by "load". A saved game is
// outside data: every damaged file ends the load with a host error, never the
// program.
#include "host/saved_games.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "client/client_main.h"
#include "client/screen.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/hunk.h"
#include "core/text.h"
#include "host/host.h"
#include "host/host_commands.h"
#include "platform/ps2/sys.h"
#include "render/model.h"
#include "server/ed_parse.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/world.h"

// The file being read by "load": closed before any failure leaves the command.
std::FILE* load_file;

namespace {

// The full path of a saved game from a command's name (not empty) into path:
// inside the game directory, always a ".sav" file ("save pak0.pak" never
// overwrites data). 0 (with the reason printed) for a name that could leave the
// game directory or is too long for a path.
int Host_SaveFileName(char (&path)[MAX_OSPATH], const char* name) {
  return COM_CommandFilePath(path, name, ".sav", "Savegame name too long.\n");
}

// Ends a load that found its file damaged: the file is closed first.
[[noreturn]] void Host_LoadError(const char* text) {
  if (load_file) std::fclose(load_file);
  load_file = nullptr;
  Host_Error("%s", text);
}

// One header line into line, without its line end; 0 at the end of the file.
int Host_ReadLine(char (&line)[SAVEGAME_LINE_SIZE]) {
  if (!std::fgets(line, sizeof(line), load_file)) return 0;
  int length = COM_StringLength(line);
  if (length == SAVEGAME_LINE_SIZE - 1 && line[length - 1] != '\n') Host_LoadError("Savegame line too long");
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = 0;
  return 1;
}

// The next header line, which must be there.
void Host_ReadHeaderLine(char (&line)[SAVEGAME_LINE_SIZE]) {
  if (!Host_ReadLine(line)) Host_LoadError("Savegame ends early");
}

// A value that becomes an entity number: in range of the edict array, and noted so
// that it can be checked against the entities the file holds.
int Host_CheckEntityValue(const char* text, int* highest) {
  char* end;
  errno = 0;
  const long number = std::strtol(text, &end, 10);
  if (errno || number < 0 || number >= sv.max_edicts) return 0;
  if (number > *highest) *highest = static_cast<int>(number);
  return 1;
}

// Checks a block's text (after its "{") before the entity parser reads it, so that
// its errors, fatal for a map, end the load instead. Null when the block is sound,
// else what is wrong.
const char* Host_CheckBlock(const char* text, bool globals, int* highest) {
  char key[ED_KEY_BUFFER];
  for (;;) {
    text = COM_ParseToken(text);
    if (com_token[0] == '}') return nullptr;
    if (!text) return "Savegame block without its closing brace";
    COM_CopyStringBounded(key, com_token, sizeof(key) - 1);
    key[sizeof(key) - 1] = 0;
    for (int n = COM_StringLength(key); n > 0 && key[n - 1] == ' '; --n) key[n - 1] = 0;

    text = COM_ParseToken(text);
    if (!text) return "Savegame block without its closing brace";
    if (com_token[0] == '}') return "Savegame block with a name without its value";

    const program_definition* definition = nullptr;
    if (globals) {
      definition = ED_FindGlobalDef(key);
    } else if (key[0] != '_' && COM_CompareString(key, "angle") && COM_CompareString(key, "light")) {
      definition = ED_FindFieldDef(key);
    }
    if (!definition) continue;
    switch (definition->type & ~DEF_SAVEGLOBAL) {
      case TYPE_ENTITY:
        if (!Host_CheckEntityValue(com_token, highest)) return "Savegame names a bad entity";
        break;
      case TYPE_FUNCTION:
        if (!ED_FindFunction(com_token)) return "Savegame names a missing function";
        break;
      case TYPE_FIELD:
        if (!ED_FindFieldDef(com_token)) return "Savegame names a missing field";
        break;
      default: break;
    }
  }
}

// Whether the level precached a model of that name (the empty name is no model).
bool Host_ModelPrecached(const char* name) {
  if (!name[0]) return true;
  for (int i = 1; i < MAX_MODELS && sv.model_precache[i]; ++i)
    if (!std::strcmp(sv.model_precache[i], name)) return true;
  return false;
}

// A loaded entity that the server would refuse as fatal: a player's weapon model
// is looked up among the precached models for every client update, and a
// brush-solid entity must push and show a brush model of the level.
void Host_CheckLoadedEntity(const edict* e, int number) {
  if (number >= 1 && number <= svs.max_clients && !Host_ModelPrecached(PR_GetString(e->v.weapon_model)))
    Host_LoadError("Savegame gives a player a model the level has not loaded");
  if (SaturateToInt(e->v.solid) != SOLID_BSP) return;
  const int index = SaturateToInt(e->v.model_index);
  const model* m = index >= 0 && index < MAX_MODELS ? sv.models[index] : nullptr;
  if (SaturateToInt(e->v.move_type) != MOVETYPE_PUSH || !m || m->kind != MODEL_BRUSH)
    Host_LoadError("Savegame has a solid brush entity without its pusher or brush model");
}

// Reads one block, up to and including its '}', into text; the count of
// characters read (0 at the end of the file, or at a NUL byte).
int Host_ReadBlock(char (&text)[SAVEGAME_BLOCK_SIZE]) {
  int count = 0;
  for (;;) {
    const int c = std::fgetc(load_file);
    if (c == EOF || c == 0) break;
    text[count++] = static_cast<char>(c);
    if (c == '}') break;
    if (count == SAVEGAME_BLOCK_SIZE - 1) Host_LoadError("Loadgame buffer overflow");
  }
  text[count] = 0;
  return count;
}

// Every block: the globals first, then entity 0 onward.
void Host_ReadBlocks() {
  static char text[SAVEGAME_BLOCK_SIZE];
  // The map's spawn linked its entities; the file decides which stay in the world,
  // so none keeps a link it no longer owns (a free one, or one past the last block).
  for (int i = 0; i < sv.num_edicts; ++i) SV_UnlinkEdict(EDICT_NUM(i));
  int entity = -1;
  int highest = 0;
  while (Host_ReadBlock(text)) {
    const char* start = COM_ParseToken(text);
    if (!start) break;
    if (COM_CompareString(com_token, "{")) Host_LoadError("First token isn't a brace");
    const char* error = Host_CheckBlock(start, entity == -1, &highest);
    if (error) Host_LoadError(error);

    if (entity == -1) {
      ED_ParseGlobals(start);
    } else {
      if (entity >= sv.max_edicts) Host_LoadError("Savegame holds too many entities");
      edict* e = EDICT_NUM(entity);
      std::memset(ED_FieldWords(e), 0, static_cast<size_t>(4 * pr.header.entity_field_count));
      e->free = 0;
      ED_ParseEdict(start, e);
      Host_CheckLoadedEntity(e, entity);
      if (!e->free) SV_LinkEdict(e, 0);
    }
    ++entity;
  }
  // The world and every client slot's player are always there, and every entity
  // value names one that the file holds.
  if (entity < svs.max_clients + 1) Host_LoadError("Savegame holds too few entities");
  if (highest >= entity) Host_LoadError("Savegame names a bad entity");
  sv.num_edicts = entity;
}

}  // namespace

void Host_BuildSaveComment(char* text) {
  std::memset(text, ' ', SAVEGAME_COMMENT_LENGTH);
  const int title = COM_StringLength(cl.level_name);
  std::memcpy(text, cl.level_name,
              static_cast<size_t>(title < SAVEGAME_COMMENT_LENGTH ? title : SAVEGAME_COMMENT_LENGTH));
  // The kills text is bounded by the room after its column, whatever the counts.
  char kills[32];
  std::snprintf(kills, sizeof(kills), "kills:%3i/%3i", cl.stats[STAT_MONSTERS], cl.stats[STAT_TOTALMONSTERS]);
  const int room = SAVEGAME_COMMENT_LENGTH - SAVEGAME_KILLS_COLUMN;
  const int length = COM_StringLength(kills);
  std::memcpy(text + SAVEGAME_KILLS_COLUMN, kills, static_cast<size_t>(length < room ? length : room));
  // The description is one word on its own line: blanks and control bytes go.
  for (int i = 0; i < SAVEGAME_COMMENT_LENGTH; ++i)
    if (static_cast<unsigned char>(text[i]) <= ' ') text[i] = '_';
  text[SAVEGAME_COMMENT_LENGTH] = 0;
}

void Host_Save_f() {
  if (command_source != COMMAND_FROM_LOCAL) return;

  if (!sv.active) {
    Con_PrintFormatted("Not playing a local game.\n");
    return;
  }
  if (cl.intermission) {
    Con_PrintFormatted("Can't save in intermission.\n");
    return;
  }
  if (svs.max_clients != 1) {
    Con_PrintFormatted("Can't save multiplayer games.\n");
    return;
  }
  if (Cmd_ArgCount() != 2 || !Cmd_Argument(1)[0]) {
    Con_PrintFormatted("save <savename> : save a game\n");
    return;
  }
  char path[MAX_OSPATH];
  if (!Host_SaveFileName(path, Cmd_Argument(1))) return;
  for (int i = 0; i < svs.max_clients; ++i) {
    const server_client* client = svs.clients + i;
    if (client->active && client->edict->v.health <= 0) {
      Con_PrintFormatted("Can't savegame with a dead player\n");
      return;
    }
  }

  Con_PrintFormatted("Saving game to %s...\n", path);
  std::FILE* file = Sys_OpenStream(path, "w");
  if (!file) {
    Con_PrintFormatted("ERROR: couldn't open.\n");
    return;
  }

  std::fprintf(file, "%i\n", SAVEGAME_VERSION);
  char comment[SAVEGAME_COMMENT_LENGTH + 1];
  Host_BuildSaveComment(comment);
  std::fprintf(file, "%s\n", comment);
  for (float parameter : svs.clients->spawn_parms) std::fprintf(file, "%f\n", static_cast<double>(parameter));
  std::fprintf(file, "%d\n", current_skill);
  std::fprintf(file, "%s\n", sv.name);
  std::fprintf(file, "%f\n", sv.time);
  for (const char* style : sv.light_styles) std::fprintf(file, "%s\n", style ? style : "m");

  ED_WriteGlobals(file);
  int failed = 0;
  for (int i = 0; i < sv.num_edicts; ++i) {
    ED_WriteEdict(file, EDICT_NUM(i));
    if (std::fflush(file)) failed = 1;
  }
  if (std::ferror(file)) failed = 1;
  if (std::fclose(file)) failed = 1;
  if (failed) {
    Con_PrintFormatted("ERROR: couldn't write %s.\n", path);
    return;
  }
  Con_PrintFormatted("done.\n");
}

void Host_Load_f() {
  if (command_source != COMMAND_FROM_LOCAL) return;

  if (Cmd_ArgCount() != 2 || !Cmd_Argument(1)[0]) {
    Con_PrintFormatted("load <savename> : load a game\n");
    return;
  }
  cl_session.demo_number = -1;
  char path[MAX_OSPATH];
  if (!Host_SaveFileName(path, Cmd_Argument(1))) return;
  Con_PrintFormatted("Loading game from %s...\n", path);

  if (load_file) std::fclose(load_file);
  load_file = Sys_OpenStream(path, "r");
  if (!load_file) {
    Con_PrintFormatted("ERROR: couldn't open.\n");
    SCR_EndLoadingScreen();
    return;
  }

  char line[SAVEGAME_LINE_SIZE];
  Host_ReadHeaderLine(line);
  const int version = COM_ParseInt(line);
  if (version != SAVEGAME_VERSION) {
    std::fclose(load_file);
    load_file = nullptr;
    Con_PrintFormatted("Savegame is version %i, not %i\n", version, SAVEGAME_VERSION);
    SCR_EndLoadingScreen();  // the load menu's loading screen would stay up
    return;
  }

  Host_ReadHeaderLine(line);  // the description, for the menus only
  float spawn_parms[NUM_SPAWN_PARMS];
  for (float& parameter : spawn_parms) {
    Host_ReadHeaderLine(line);
    parameter = static_cast<float>(std::atof(line));
  }
  Host_ReadHeaderLine(line);
  // Another tool may write the skill as a fraction: it is taken to the next whole
  // number only from .9 up.
  current_skill = SaturateToInt(std::atof(line) + 0.1);
  Cvar_SetFloat("skill", static_cast<float>(current_skill));

  char level[HOST_LEVEL_NAME_MAX + 1];
  Host_ReadHeaderLine(line);
  // The level is only read, as its map through the search path: a ".." element
  // would leave the game directory, but "a..b" is a level that "map" plays and
  // "save" writes, so it loads back.
  const name_fault level_fault = COM_NameFault(line);
  if (level_fault == NAME_EMPTY) Host_LoadError("Savegame level name is empty");
  if (level_fault == NAME_TOO_LONG || COM_StringLength(line) > HOST_LEVEL_NAME_MAX)
    Host_LoadError("Savegame level name is too long");
  if (level_fault != NAME_SAFE) Host_LoadError("Savegame level name leaves the game directory");
  COM_CopyString(level, line);
  Host_ReadHeaderLine(line);
  const double time = std::atof(line);
  if (!(time >= 0 && time < 1e9)) Host_LoadError("Savegame time out of range");

  CL_Disconnect_f();
  SpawnServer(level);
  if (!sv.active) {
    std::fclose(load_file);
    load_file = nullptr;
    Con_PrintFormatted("Couldn't load map\n");
    SCR_EndLoadingScreen();
    return;
  }
  sv.paused = 1;
  sv.loading_game = 1;

  for (const char*& style : sv.light_styles) {
    Host_ReadHeaderLine(line);
    // The client keeps no more of a pattern than this; all 64 at full line length
    // would overflow the message that brings the player into the game.
    int length = COM_StringLength(line);
    if (length > LIGHT_STYLE_LENGTH - 1) length = LIGHT_STYLE_LENGTH - 1;
    char* copy = static_cast<char*>(Hunk_Alloc(length + 1, "lightstyle"));
    std::memcpy(copy, line, static_cast<size_t>(length));
    copy[length] = 0;
    style = copy;
  }

  Host_ReadBlocks();
  sv.time = time;
  std::fclose(load_file);
  load_file = nullptr;

  std::memcpy(svs.clients->spawn_parms, spawn_parms, sizeof(spawn_parms));

  if (cl_session.state != CONNECTION_DEDICATED) {
    CL_EstablishConnection("local");
    Host_Reconnect_f();
  }
}
