// The help pages, paged by the arrow keys, and the quit confirmation: a joke in a
// text box over the menu (or the game) it was opened from, leaving the program
// through the host's "quit" on 'y'.
#include "client/menu_help.h"

#include <cstdlib>
#include <string_view>

#include "client/menu.h"
#include "core/text.h"
#include "host/host_commands.h"
#include "render/draw.h"

int32_t menu_help_page;
int32_t menu_quit_previous;
int32_t menu_quit_from_menu;
int32_t menu_quit_message;

constexpr const char* const menu_quit_messages[MENU_QUIT_MESSAGES][MENU_QUIT_LINES] = {
    {"  Leaving so soon? The  ", "  monsters had plans.   ", "                        ",
     "  Y to quit, N to stay  "},
    {" The exit is that way.  ", "  Nobody will know you  ", "    were ever here.     ",
     "      Press Y or N      "},
    {" Quit now and the last  ", " grunt wins by default. ", "                        ",
     "      Really quit?      "},
    {"    You call that a     ", "   strategic retreat?   ", "                        ",
     "  Y: retreat  N: fight  "},
    {"  Your console will be  ", "  lonely without you.   ", "                        ",
     "   Quit anyway? (Y/N)   "},
    {"  Going already? There  ", " is still a secret you  ", "    have not found.     ",
     "      Quit? Y or N      "},
    {"  The ammo is free and  ", "the demons are waiting. ", "                        ",
     "    Leave them? Y/N     "},
    {"  Fine, go. We will be  ", " right here, reloading. ", "                        ",
     "    Press Y to quit     "},
};

// Every line fills the text box exactly.
static constexpr bool Menu_QuitLinesFit() {
  for (const auto& message : menu_quit_messages)
    for (const char* line : message)
      if (std::string_view(line).size() != MENU_QUIT_LINE_CHARS) return false;
  return true;
}
static_assert(Menu_QuitLinesFit(), "quit message lines are 24 characters");

// ---------------------------------------------------------------------------
// Help

void Menu_Help_f() {
  key_dest = key_menu;
  menu_current = menu_help;
  menu_help_page = 0;
  menu_enter_sound = 1;
}

void Menu_DrawHelp() {
  Menu_DrawPicture(0, 0, Draw_CachePic(COM_Format("gfx/help%i.lmp", static_cast<int>(menu_help_page))));
}

void Menu_KeyHelp(key_number key) {
  switch (key) {
    case K_ESCAPE: Menu_Main_f(); return;
    case K_UPARROW:
    case K_RIGHTARROW:
      menu_enter_sound = 1;
      menu_help_page = Menu_StepCursor(menu_help_page, 1, MENU_HELP_PAGES);
      return;
    case K_DOWNARROW:
    case K_LEFTARROW:
      menu_enter_sound = 1;
      menu_help_page = Menu_StepCursor(menu_help_page, -1, MENU_HELP_PAGES);
      return;
    default: return;
  }
}

// ---------------------------------------------------------------------------
// Quit confirmation

void Menu_Quit_f() {
  // Only a confirmation that has the keys is still open: "map" sends the keys to
  // the game and leaves the page behind.
  if (menu_current == menu_quit && key_dest == key_menu) return;
  menu_quit_previous = menu_current;
  menu_current = menu_quit;
  menu_enter_sound = 1;
  menu_quit_from_menu = key_dest == key_menu;
  key_dest = key_menu;
  menu_quit_message = std::rand() & (MENU_QUIT_MESSAGES - 1);
}

void Menu_DrawQuit() {
  if (menu_quit_from_menu) {
    // The menu underneath, drawn once over the background already dimmed.
    menu_skip_background = 1;
    menu_current = menu_quit_previous;
    Menu_Draw();
    menu_current = menu_quit;
  }
  Menu_DrawTextBox(56, 76, MENU_QUIT_LINE_CHARS, MENU_QUIT_LINES);
  for (int i = 0; i < MENU_QUIT_LINES; i++)
    Menu_PrintBright(64, 84 + 8 * i, menu_quit_messages[menu_quit_message][i]);
}

void Menu_KeyQuit(key_number key) {
  switch (key) {
    case 'Y':
    case 'y':
      // From the console destination "quit" leaves the program at once.
      key_dest = key_console;
      Host_Quit_f();
      return;
    case 'N':
    case 'n':
    case K_ESCAPE:
      if (menu_quit_from_menu) {
        menu_current = menu_quit_previous;
        menu_enter_sound = 1;
      } else {
        key_dest = key_game;
        menu_current = menu_none;
      }
      return;
    default: return;
  }
}
