// The sample game folder: written to disk, it holds the palette, colour map, font,
// scripts and every picture the engine loads by name, each small enough for the
// smallest (NTSC, 640x224) frame at the place where the engine draws it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/files_support.h"
#include "tools/kit/pack_writer.h"
#include "tools/kit/palette.h"
#include "tools/kit/picture.h"
#include "tools/kit/sample.h"
#include "tools/kit/wad_writer.h"

namespace {

// The frame size is fixed at the smallest mode, so a picture that fits here also fits any larger
// frame that uses the same placements.
constexpr int FRAME_WIDTH = 640;
constexpr int FRAME_HEIGHT = 224;                 // the NTSC frame, the smallest
// (640 - 320) / 2 = 160, so a 320-pixel strip is centred and strip x 0 lands on frame x 160.
constexpr int STRIP_X = (FRAME_WIDTH - 320) / 2;  // status bar strip and menu area
// 224 - 24 = 200, so a bar offset of -24 (the inventory bar) puts a picture at frame y 176, just
// above the main bar.
constexpr int BAR_Y = FRAME_HEIGHT - 24;          // top of the main bar

// Where a picture is drawn, in frame coordinates, and whether the drawer skips 255.
struct placement {
  // Frame coordinates of the picture's top-left pixel; ExpectFits requires both to be at least 0.
  int x, y;
  bool transparent;
};

// SetUp runs before each test, so every test gets its own freshly written game folder, reads it
// back and parses it; members holds the pak's files and lumps holds the contents of gfx.wad.
class SampleGame : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string directory = TestFiles_MakeFolder();
    ASSERT_FALSE(directory.empty());
    ASSERT_TRUE(Kit_WriteSampleGame(directory));
    kit_bytes file;
    // The pak is read from disk rather than built in memory, so the tests cover what the writer
    // actually put in the file.
    ASSERT_TRUE(Kit_ReadFile(directory + "/ov1/pak0.pak", file));
    ASSERT_TRUE(Kit_ReadPak(file, members));
    // The bytes now live in members, so the files can go: the pak first, then the inner folder,
    // then the outer one, because a folder can only be removed once it is empty.
    std::remove((directory + "/ov1/pak0.pak").c_str());
    std::remove((directory + "/ov1").c_str());
    std::remove(directory.c_str());
    const kit_member* wad = Kit_FindMember(members, "gfx.wad");
    ASSERT_NE(wad, nullptr);
    // gfx.wad is itself a member of the pak, so its lumps are parsed from that member's bytes and
    // not from a separate file.
    ASSERT_TRUE(Kit_ReadWad(wad->data, lumps));
  }

  // Every time a picture is drawn: it must be there, a well-formed picture, and fit.
  void ExpectFits(const std::string& what, const kit_bytes* data, const placement& at) {
    // An ASSERT in a helper only returns from the helper, so the caller's later checks still run
    // and each failure carries the name passed in as what.
    ASSERT_NE(data, nullptr) << what << " is missing";
    kit_picture p;
    ASSERT_TRUE(Kit_ReadPicture(*data, p)) << what << " is not a picture";
    EXPECT_GT(p.width, 0) << what;
    EXPECT_GT(p.height, 0) << what;
    EXPECT_GE(at.x, 0) << what;
    EXPECT_GE(at.y, 0) << what;
    // Example: the 24-pixel disc at x 616 ends at 616 + 24 = 640, exactly the frame's right edge,
    // which still passes.
    EXPECT_LE(at.x + p.width, FRAME_WIDTH) << what << " at x " << at.x;
    EXPECT_LE(at.y + p.height, FRAME_HEIGHT) << what << " at y " << at.y;
    // An opaque draw has no transparent index, so any 255 pixel would be drawn as a colour instead
    // of skipped; only placements marked transparent may hold it.
    if (!at.transparent) {
      for (unsigned char c : p.pixels) {
        ASSERT_NE(c, KIT_TRANSPARENT) << what << " is drawn opaque but holds 255";
      }
    }
  }
  // Null data gives a default-constructed picture. The read's result is ignored, so callers that
  // only need a size count on ExpectFits to report a missing or broken picture.
  kit_picture Picture(const kit_bytes* data) {
    kit_picture p;
    if (data) Kit_ReadPicture(*data, p);
    return p;
  }
  // A missing lump returns null, which ExpectFits reports as missing. A found lump must have type
  // 'B'; that check does not stop the lookup, and its data is returned anyway.
  const kit_bytes* Lump(const std::string& name) {
    const kit_lump* l = Kit_FindLump(lumps, name);
    if (!l) return nullptr;
    EXPECT_EQ(l->type, 'B') << name;
    return &l->data;
  }
  // Loose pictures are pak files and not wad lumps: "conback" is looked up as "gfx/conback.lmp".
  const kit_bytes* Loose(const std::string& name) {
    const kit_member* m = Kit_FindMember(members, "gfx/" + name + ".lmp");
    return m ? &m->data : nullptr;
  }
  // Status-bar coordinates: x from the 320-pixel strip, y from the main bar's top.
  void ExpectBarFits(const std::string& name, int x, int y, bool transparent = false) {
    // Each bar picture is tried in two places, centred in the strip and from the frame's left edge
    // in deathmatch. For sbar at (0, 0) that means x 160 and x 0, both at y 200.
    ExpectFits(name, Lump(name), {STRIP_X + x, BAR_Y + y, transparent});
    ExpectFits(name + " (deathmatch)", Lump(name), {x, BAR_Y + y, transparent});
  }
  // Menu coordinates: x from the 320-pixel menu area, y from the top of the frame.
  void ExpectMenuFits(const std::string& name, int x, int y, bool transparent) {
    // The menu y is used unchanged, so a menu picture's height counts against the full 224 rows.
    ExpectFits(name, Loose(name), {STRIP_X + x, y, transparent});
  }
  // A missing picture gives the default-constructed width and height. The centring arithmetic
  // below uses those values, and ExpectFits still fails on the null pointer.
  int Width(const kit_bytes* data) { return Picture(data).width; }
  int Height(const kit_bytes* data) { return Picture(data).height; }

  kit_member_list members;
  kit_lump_list lumps;
};

TEST_F(SampleGame, HoldsPaletteColourMapScriptsAndFont) {
  const kit_member* palette = Kit_FindMember(members, "gfx/palette.lmp");
  const kit_member* colormap = Kit_FindMember(members, "gfx/colormap.lmp");
  ASSERT_NE(palette, nullptr);
  ASSERT_NE(colormap, nullptr);
  // 768 bytes = 256 colours times 3 channels.
  EXPECT_EQ(palette->data.size(), 768u);
  // 64 rows of 256 entries. The next check requires exactly the map the kit derives from this
  // palette, so the two files cannot drift apart.
  EXPECT_EQ(colormap->data.size(), 64u * 256u);
  EXPECT_EQ(colormap->data, Kit_MakeColormap(palette->data));

  const kit_lump* font = Kit_FindLump(lumps, "conchars");
  ASSERT_NE(font, nullptr);
  // The font is 128 x 128 raw pixels with no header, so its size is exactly 16384 bytes.
  EXPECT_NE(font->type, 'B') << "the font has no picture header to convert";
  EXPECT_EQ(font->data.size(), 128u * 128u);

  const kit_member* rc = Kit_FindMember(members, "kelvo.rc");
  ASSERT_NE(rc, nullptr);
  // The start script is compared as text; each command must end with a newline, so a command on
  // the last line with no newline fails.
  const std::string start(rc->data.begin(), rc->data.end());
  EXPECT_NE(start.find("exec default.cfg\n"), std::string::npos);
  EXPECT_NE(start.find("stuffcmds\n"), std::string::npos);
  // The start script runs default.cfg, so that file must exist as well.
  ASSERT_NE(Kit_FindMember(members, "default.cfg"), nullptr);
}

TEST_F(SampleGame, DefaultBindingsNameRealKeys) {
  const kit_member* cfg = Kit_FindMember(members, "default.cfg");
  ASSERT_NE(cfg, nullptr);
  const std::set<std::string> names = {
      "TAB",       "ENTER",      "ESCAPE", "SPACE",    "BACKSPACE",  "UPARROW",  "DOWNARROW",
      "LEFTARROW", "RIGHTARROW", "ALT",    "CTRL",     "SHIFT",      "F1",       "F2",
      "F3",        "F4",         "F5",     "F6",       "F7",         "F8",       "F9",
      "F10",       "F11",        "F12",    "INS",      "DEL",        "PGDN",     "PGUP",
      "HOME",      "END",        "MOUSE1", "MOUSE2",   "MOUSE3",     "JOY1",     "JOY2",
      "JOY3",      "JOY4",       "PAUSE",  "MWHEELUP", "MWHEELDOWN", "SEMICOLON"};
  // The config is read line by line, and lines that do not start with "bind " are skipped.
  std::istringstream lines(std::string(cfg->data.begin(), cfg->data.end()));
  std::string line;
  int binds = 0;
  std::set<std::string> bound;
  while (std::getline(lines, line)) {
    // rfind from position 0 only matches at the start of the line, so this tests for a prefix.
    if (line.rfind("bind ", 0) != 0) continue;
    // Dropping the 5 characters of "bind " leaves the key as the first word. A one-character key
    // such as "`" passes without being in names.
    std::istringstream words(line.substr(5));
    std::string key;
    words >> key;
    EXPECT_TRUE(key.size() == 1 || names.count(key)) << "bad key name in: " << line;
    // insert reports false for a key already in the set, which catches duplicate bindings.
    EXPECT_TRUE(bound.insert(key).second) << "bound twice: " << key;
    // The line starts with "bind ", so it is never empty and back() is safe; its last character
    // must close the quoted command.
    EXPECT_EQ(line.back(), '"') << "command not quoted: " << line;
    binds++;
  }
  EXPECT_GT(binds, 20);
  for (const char* key : {"UPARROW", "MOUSE1", "`", "PAUSE", "ENTER", "TAB", "F12"})
    EXPECT_TRUE(bound.count(key)) << key << " should be bound";
}

TEST_F(SampleGame, StartUpPicturesAndScreenIcons) {
  // The disc sits in the frame's top-right corner at x 640 - 24 = 616. Being exactly 24 x 24, it
  // ends on the right edge.
  ExpectFits("disc (loading)", Lump("disc"), {FRAME_WIDTH - 24, 0, false});
  EXPECT_EQ(Width(Lump("disc")), 24);
  EXPECT_EQ(Height(Lump("disc")), 24);
  ExpectFits("backtile", Lump("backtile"), {0, 0, false});
  // The icons sit at the view's top left; the full view starts at (0, 0).
  ExpectFits("turtle", Lump("turtle"), {0, 0, false});
  // Icons are 32 pixels apart across the top of the view: turtle at 0, ram at 32, net at 64.
  ExpectFits("ram", Lump("ram"), {32, 0, false});
  ExpectFits("net", Lump("net"), {64, 0, false});
}

TEST_F(SampleGame, StatusBarPictures) {
  ExpectBarFits("sbar", 0, 0);
  ExpectBarFits("scorebar", 0, 0);
  // The inventory bar sits 24 rows above the main bar, at frame y 176.
  ExpectBarFits("ibar", 0, -24);
  for (int d = 0; d <= 10; d++) {
    // Pass 10 stands for the minus sign, so each digit set has eleven pictures.
    const std::string suffix = d < 10 ? std::to_string(d) : "minus";
    for (const char* set : {"num_", "anum_"}) {
      // Three-digit fields at x 24, 136 and 248: the last digit of the last field.
      ExpectBarFits(set + suffix, 248 + 2 * 24, 0, true);
      // The last digit sits at strip x 296. Deathmatch puts it at frame x 296, so with a width of
      // at most 24 it ends by x 320; its y of 200 limits it to 24 rows.
      EXPECT_LE(Width(Lump(set + suffix)), 24) << "digits are placed 24 pixels apart";
      // Intermission numbers in frame coordinates.
      ExpectFits(set + suffix, Lump(set + suffix), {240 + 48, 144, true});
    }
  }
  ExpectFits("num_colon", Lump("num_colon"), {234, 64, true});
  ExpectFits("num_slash", Lump("num_slash"), {232, 104, true});
  ExpectFits("num_slash", Lump("num_slash"), {232, 144, true});

  const char* weapons[] = {"shotgun", "sshotgun", "nailgun", "snailgun", "rlaunch", "srlaunch", "lightng"};
  for (int i = 0; i < 7; i++) {
    // Weapon icons are 24 apart from x 0 on the inventory row at y 184, so the seventh starts at
    // strip x 144. Each has a plain, a highlighted and five flashing variants.
    ExpectBarFits(std::string("inv_") + weapons[i], 24 * i, -16);
    ExpectBarFits(std::string("inv2_") + weapons[i], 24 * i, -16);
    for (int phase = 1; phase <= 5; phase++)
      ExpectBarFits("inva" + std::to_string(phase) + "_" + weapons[i], 24 * i, -16);
    EXPECT_LE(Width(Lump(std::string("inv_") + weapons[i])), 24);
  }
  for (const char* ammo : {"sb_shells", "sb_nails", "sb_rocket", "sb_cells"}) ExpectBarFits(ammo, 224, 0);
  // The disc picture is also checked at the armour spot at the bar's left end.
  for (const char* armour : {"sb_armor1", "sb_armor2", "sb_armor3", "disc"}) ExpectBarFits(armour, 0, 0);
  const char* items[] = {"sb_key1", "sb_key2", "sb_invis", "sb_invuln", "sb_suit", "sb_quad"};
  // The six item icons are 16 apart, from x 192 to x 272.
  for (int i = 0; i < 6; i++) ExpectBarFits(items[i], 192 + 16 * i, -16);
  // The four sigils are 8 apart, from x 288 to x 312.
  for (int i = 0; i < 4; i++) ExpectBarFits("sb_sigil" + std::to_string(i + 1), 288 + 8 * i, -16);
  for (int step = 1; step <= 5; step++) {
    ExpectBarFits("face" + std::to_string(step), 112, 0);
    ExpectBarFits("face_p" + std::to_string(step), 112, 0);
  }
  for (const char* face : {"face_invis", "face_invul2", "face_inv2", "face_quad"})
    ExpectBarFits(face, 112, 0);
}

TEST_F(SampleGame, ExpansionStatusBarPictures) {
  const char* sorbelin[] = {"laser", "mjolnir", "gren_prox", "prox_gren", "prox"};
  // The three proximity pictures share x 96, so only one of them is drawn at a time in that slot.
  const int sorbelin_x[] = {176, 200, 96, 96, 96};
  for (int i = 0; i < 5; i++) {
    ExpectBarFits(std::string("inv_") + sorbelin[i], sorbelin_x[i], -16);
    ExpectBarFits(std::string("inv2_") + sorbelin[i], sorbelin_x[i], -16);
    for (int phase = 1; phase <= 5; phase++)
      ExpectBarFits("inva" + std::to_string(phase) + "_" + sorbelin[i], sorbelin_x[i], -16);
  }
  // The keys also sit on the main bar in that game, one above the other.
  ExpectBarFits("sb_key1", 209, 3);
  // Key 2 starts at bar y 12, frame y 212, so it may be at most 12 rows high to end by 224.
  ExpectBarFits("sb_key2", 209, 12);
  ExpectBarFits("sb_wsuit", 288, -16);
  ExpectBarFits("sb_eshld", 304, -16);

  ExpectBarFits("vd_invbar1", 0, -24);
  ExpectBarFits("vd_invbar2", 0, -24);
  const char* powered[] = {"vd_lava", "vd_superlava", "vd_gren", "vd_multirock", "vd_plasma"};
  // Powered weapons take the weapon slots from the third one on: x 48, 72, 96, 120 and 144.
  for (int k = 0; k < 5; k++) ExpectBarFits(powered[k], (k + 2) * 24, -16);
  ExpectBarFits("vd_shield1", 288, -16);
  ExpectBarFits("vd_agrav1", 304, -16);
  ExpectBarFits("vd_teambord", 112, 0);
  for (const char* ammo : {"vd_ammolava", "vd_ammomulti", "vd_ammoplasma"}) ExpectBarFits(ammo, 224, 0);
}

TEST_F(SampleGame, FullScreenPictures) {
  const kit_picture conback = Picture(Loose("conback"));
  // The console background must be exactly 320 x 200.
  EXPECT_EQ(conback.width, 320);
  EXPECT_EQ(conback.height, 200);
  for (const char* centred : {"pause", "loading"}) {
    const kit_bytes* p = Loose(centred);
    // Centred across the frame and in the 176 rows above the bar space. Example: a 24-row picture
    // gets y (224 - 48 - 24) / 2 = 76.
    ExpectFits(centred, p, {(FRAME_WIDTH - Width(p)) / 2, (FRAME_HEIGHT - 48 - Height(p)) / 2, false});
  }
  ExpectMenuFits("ranking", (320 - Width(Loose("ranking"))) / 2, 8, false);
  ExpectFits("complete", Loose("complete"), {64, 24, false});
  ExpectFits("inter", Loose("inter"), {0, 56, true});
  ExpectFits("finale", Loose("finale"), {(FRAME_WIDTH - Width(Loose("finale"))) / 2, 16, true});
  // Help pages sit at the menu area's origin, so each may be at most 480 wide (160 + 480 = 640)
  // and 224 high.
  for (int i = 0; i < 6; i++) ExpectMenuFits("help" + std::to_string(i), 0, 0, false);
}

TEST_F(SampleGame, MenuPictures) {
  ExpectMenuFits("kplaque", 16, 4, true);
  // Titles are centred in the 320-pixel menu area, at y 4.
  for (const char* title : {"ttl_main", "ttl_sgl", "p_load", "p_save", "p_multi", "p_option", "ttl_cstm"})
    ExpectMenuFits(title, (320 - Width(Loose(title))) / 2, 4, false);
  // Item pictures hold one item every 20 rows; the cursor reaches the last one.
  const std::pair<const char*, int> item_pictures[] = {{"mainmenu", 5}, {"sp_menu", 3}, {"mp_menu", 3}};
  for (const auto& [name, count] : item_pictures) {
    ExpectMenuFits(name, 72, 32, true);
    // With one item every 20 rows and items 16 high, the last row must be covered. For mainmenu's
    // 5 items: 20 * 4 + 16 = 96 rows.
    EXPECT_GE(Height(Loose(name)), 20 * (count - 1) + 16) << name;
    for (int i = 1; i <= 6; i++)
      ExpectMenuFits("menudot" + std::to_string(i), 54, 32 + 20 * (count - 1), true);
  }
  // Text boxes: the quit question and the three boxes of the setup menu.
  struct box {
    // width counts 8-pixel units and is used up two at a time, one 16-pixel middle column each;
    // lines counts the inner rows.
    int x, y, width, lines;
  };
  // Example: the quit box {56, 76, 24, 4} has 12 middle columns, so the right edge lands at x 56 +
  // 8 + 12 * 16 = 256, and the bottom row at y 76 + 8 * 5 = 116.
  for (const box& b : {box{56, 76, 24, 4}, box{160, 32, 16, 1}, box{160, 48, 16, 1}, box{64, 132, 14, 1}}) {
    ExpectMenuFits("box_tl", b.x, b.y, true);
    for (int k = 1; k <= b.lines; k++) ExpectMenuFits("box_ml", b.x, b.y + 8 * k, true);
    ExpectMenuFits("box_bl", b.x, b.y + 8 * (b.lines + 1), true);
    int cx = b.x + 8;
    for (int width = b.width; width > 0; width -= 2, cx += 16) {
      ExpectMenuFits("box_tm", cx, b.y, true);
      for (int k = 0; k < b.lines; k++)
        ExpectMenuFits(k == 0 ? "box_mm" : "box_mm2", cx, b.y + 8 * (k + 1), true);
      ExpectMenuFits("box_bm", cx, b.y + 8 * (b.lines + 1), true);
    }
    ExpectMenuFits("box_tr", cx, b.y, true);
    for (int k = 1; k <= b.lines; k++) ExpectMenuFits("box_mr", cx, b.y + 8 * k, true);
    ExpectMenuFits("box_br", cx, b.y + 8 * (b.lines + 1), true);
  }
  // The pieces tile: edges 8 wide, middles 16 wide, all 8 high.
  for (const char* edge : {"box_tl", "box_ml", "box_bl", "box_tr", "box_mr", "box_br"})
    EXPECT_EQ(Width(Loose(edge)), 8);
  for (const char* middle : {"box_tm", "box_mm", "box_mm2", "box_bm"}) EXPECT_EQ(Width(Loose(middle)), 16);
  for (const char* piece : {"box_tl", "box_mm", "box_mm2", "box_br"}) EXPECT_EQ(Height(Loose(piece)), 8);

  ExpectMenuFits("bigbox", 160, 64, true);
  ExpectMenuFits("menuplyr", 172, 72, true);
  // The player picture shows both colour ranges that the setup menu translates.
  const kit_picture player = Picture(Loose("menuplyr"));
  bool shirt = false, pants = false;
  // The comma evaluates both updates for every pixel: shirt is set by any index from 16 to 31,
  // pants by any index from 96 to 111.
  for (unsigned char c : player.pixels) shirt |= c >= 16 && c < 32, pants |= c >= 96 && c < 112;
  EXPECT_TRUE(shirt);
  EXPECT_TRUE(pants);
}

TEST_F(SampleGame, OutputIsDeterministic) {
  // The pak built in memory must equal the pak rebuilt from the members read back from disk, so
  // writing the game is reproducible byte for byte.
  EXPECT_EQ(Kit_BuildPak(Kit_BuildSampleGame()), Kit_BuildPak(members));
}

}  // namespace
