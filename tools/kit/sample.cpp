// The sample game: its start-up script, default settings and the list of
// contributions that fill its pack archive.
#include "tools/kit/sample.h"

#include "tools/kit/gfx.h"
#include "tools/kit/models_sample.h"
#include "tools/kit/sample_progs.h"

namespace {

// Every contribution to the sample game, in order; a later one may replace a member
// of an earlier one by adding a member of the same name.
constexpr kit_sample_part sample_parts[] = {
    Kit_AddSampleGraphics,
    Kit_AddSampleScripts,
    Kit_AddSampleWorldAndModels,
    Kit_AddSamplePrograms,
};

}  // namespace

// Returns the start-up script as text. It execs default.cfg first and only then runs stuffcmds, so
// the command line's "+" commands come after the defaults and can change them.
std::string Kit_SampleStartScript() {
  return "// Start-up script of the sample game: default settings, then the command\n"
         "// line's \"+\" commands.\n"
         "exec default.cfg\n"
         "stuffcmds\n";
}

// Returns the text of default.cfg. It opens with unbindall, so running it again first clears any
// binding the player added; any key not listed below is left unbound.
std::string Kit_SampleDefaultConfig() {
  return "// Default key bindings and settings: the options menu runs this again for\n"
         "// \"Reset to defaults\".\n"
         "unbindall\n"
         "\n"
         "// Keyboard.\n"
         "bind UPARROW \"+forward\"\n"
         "bind DOWNARROW \"+back\"\n"
         "bind LEFTARROW \"+left\"\n"
         "bind RIGHTARROW \"+right\"\n"
         "bind , \"+moveleft\"\n"
         "bind . \"+moveright\"\n"
         "bind SPACE \"+jump\"\n"
         "bind ENTER \"+jump\"\n"
         "bind CTRL \"+attack\"\n"
         "bind SHIFT \"+speed\"\n"
         "bind ALT \"+strafe\"\n"
         "bind PGUP \"+lookup\"\n"
         "bind PGDN \"+lookdown\"\n"
         "bind DEL \"+lookdown\"\n"
         "bind END \"centerview\"\n"
         "bind INS \"+klook\"\n"
         "bind a \"+moveup\"\n"
         "bind z \"+movedown\"\n"
         "bind e \"+use\"\n"
         "bind / \"impulse 10\"\n"
         "bind 1 \"impulse 1\"\n"
         "bind 2 \"impulse 2\"\n"
         "bind 3 \"impulse 3\"\n"
         "bind 4 \"impulse 4\"\n"
         "bind 5 \"impulse 5\"\n"
         "bind 6 \"impulse 6\"\n"
         "bind 7 \"impulse 7\"\n"
         "bind 8 \"impulse 8\"\n"
         "bind TAB \"+showscores\"\n"
         "bind t \"messagemode\"\n"
         "bind ` \"toggleconsole\"\n"
         "bind ~ \"toggleconsole\"\n"
         "bind = \"sizeup\"\n"
         "bind + \"sizeup\"\n"
         "bind - \"sizedown\"\n"
         "bind PAUSE \"pause\"\n"
         "bind F1 \"help\"\n"
         "bind F2 \"menu_save\"\n"
         "bind F3 \"menu_load\"\n"
         "bind F4 \"menu_keys\"\n"
         "bind F5 \"menu_multiplayer\"\n"
         "bind F6 \"save quick\"\n"
         "bind F9 \"load quick\"\n"
         "bind F10 \"menu_quit\"\n"
         "bind F12 \"screenshot\"\n"
         "\n"
         "// Mouse.\n"
         "bind MOUSE1 \"+attack\"\n"
         "bind MOUSE2 \"+forward\"\n"
         "bind MOUSE3 \"+jump\"\n"
         "bind MWHEELUP \"impulse 10\"\n"
         "bind MWHEELDOWN \"impulse 10\"\n"
         "\n"
         "// Settings.\n"
         "viewsize 100\n"
         "gamma 1\n"
         "fov 90\n"
         "sensitivity 3\n"
         "cl_forwardspeed 200\n"
         "cl_backspeed 200\n"
         "lookspring 0\n"
         "lookstrafe 0\n"
         "m_pitch 0.022\n"
         "crosshair 0\n";
}

// Adds the two scripts as text members. The member name "default.cfg" must match the name the
// start script execs, so renaming one means renaming the other.
void Kit_AddSampleScripts(kit_member_list& members) {
  Kit_AddTextMember(members, "kelvo.rc", Kit_SampleStartScript());
  Kit_AddTextMember(members, "default.cfg", Kit_SampleDefaultConfig());
}

// Runs each contribution in sample_parts order on one shared list and returns that list. A member
// added by a later part with the same name as an earlier one wins.
kit_member_list Kit_BuildSampleGame() {
  kit_member_list members;
  for (kit_sample_part part : sample_parts) part(members);
  return members;
}

// Builds the member list afresh on every call. The path is joined with "/" as given, so a
// directory ending in "/" produces a doubled separator.
bool Kit_WriteSampleGame(const std::string& directory) {
  return Kit_WritePak(directory + "/ov1/pak0.pak", Kit_BuildSampleGame());
}
