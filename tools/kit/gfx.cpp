// The sample game's 2D pictures, painted from code with the kit's palette and font.
// Sizes follow where the engine places each picture, so that all of them fit the
// smallest (640x224) frame: status-bar pieces in a 320x24 strip (the inventory bar
// the 24 rows above it), menu pictures in a 320-wide area from the top of the frame,
// full-screen pictures at most 200 rows high. Pictures that are drawn with the
// transparent drawers use 255 for their background; the others never hold 255.
#include "tools/kit/gfx.h"

#include <string>

#include "tools/kit/font.h"
#include "tools/kit/palette.h"
#include "tools/kit/picture.h"

namespace {

// Every colour painted in this file goes through this shorthand, as a shade of a named ramp.
int C(kit_ramp ramp, int shade) { return Kit_Shade(ramp, shade); }

// A background filled with T lets whatever lies underneath show through wherever nothing is drawn
// on it.
constexpr int T = KIT_TRANSPARENT;

// A small deterministic hash, for texture noise.
int Noise(int x, int y, int seed) {
  // Wrap-around unsigned multiplication by large odd constants mixes the three inputs. The same x,
  // y and seed always give the same value, so the pictures come out the same on every run.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  // The result is masked to 0-65535, so the callers' % gives a remainder that is never negative.
  return static_cast<int>((h ^ (h >> 16)) & 0xFFFF);
}

// Fills a rectangle with two shades of a ramp, scattered.
void FillTextured(kit_picture& p, int x, int y, int w, int h, kit_ramp ramp, int shade, int seed) {
  for (int j = y; j < y + h; j++)
    for (int i = x; i < x + w; i++)
      Kit_SetPixel(p, i, j, C(ramp, shade + (Noise(i, j, seed) % 4 == 0 ? 1 : 0)));
}

// A sunken slot: dark top and left edges, light bottom and right.
void Sunken(kit_picture& p, int x, int y, int w, int h, kit_ramp ramp, int face) {
  // The bevel gets shades face-3, face and face+4; with face 4 these are 1, 4 and 8.
  Kit_DrawBevel(p, x, y, w, h, C(ramp, face - 3), C(ramp, face), C(ramp, face + 4));
}

void CentredText(kit_picture& p, int y, std::string_view text, int scale, int colour, int shadow) {
  // Integer division centres the text; text wider than the picture gets a negative x.
  Kit_DrawText(p, (p.width - Kit_TextWidth(text, scale)) / 2, y, text, scale, colour, shadow);
}

// Recolours one colour in the rows above a line: gives big letters a lit top.
void Highlight(kit_picture& p, int from, int to, int below_row) {
  // Only rows above below_row change, and only pixels exactly equal to from, so shadows and other
  // colours stay as they are. The height bound lets below_row be larger than the picture.
  for (int y = 0; y < below_row && y < p.height; y++)
    for (int x = 0; x < p.width; x++)
      if (Kit_GetPixel(p, x, y) == from) Kit_SetPixel(p, x, y, to);
}

kit_picture Panel(int w, int h, kit_ramp ramp, int seed) {
  kit_picture p = Kit_NewPicture(w, h, C(ramp, 5));
  // The speckled inside is painted first, and the one-pixel edges are drawn over it.
  FillTextured(p, 1, 1, w - 2, h - 2, ramp, 5, seed);
  Kit_FillRect(p, 0, 0, w, 1, C(ramp, 10));
  Kit_FillRect(p, 0, 0, 1, h, C(ramp, 9));
  Kit_FillRect(p, 0, h - 1, w, 1, C(ramp, 1));
  // The edges drawn later win at the corners: the bottom edge takes the bottom-left pixel, and the
  // right edge takes both right-hand corners.
  Kit_FillRect(p, w - 1, 0, 1, h, C(ramp, 2));
  return p;
}

// ---- Screen and 2D-layer pictures ----

kit_picture MakeDisc() {
  kit_picture p = Kit_NewPicture(24, 24, C(KIT_RAMP_SLATE, 2));
  // Each smaller circle covers the one before it; the grey circle at (11, 11) sits one pixel off
  // centre, which leaves a darker crescent at the lower right.
  Kit_FillCircle(p, 12, 12, 10, C(KIT_RAMP_GREY, 6));
  Kit_FillCircle(p, 11, 11, 9, C(KIT_RAMP_GREY, 11));
  Kit_FillCircle(p, 12, 12, 7, C(KIT_RAMP_SLATE, 9));
  Kit_FillCircle(p, 12, 12, 3, C(KIT_RAMP_SLATE, 2));
  Kit_DrawLine(p, 6, 8, 9, 5, C(KIT_RAMP_GREY, 15));
  return p;
}

kit_picture MakeBackTile() {
  kit_picture p = Kit_NewPicture(64, 64, C(KIT_RAMP_SLATE, 1));
  for (int row = 0; row < 4; row++) {
    // Odd rows shift by 16, so their bricks start at x -16, 16 and 48; the col -1 brick covers
    // columns 0-14 of a shifted row, which would otherwise stay bare.
    const int shift = (row & 1) ? 16 : 0;
    for (int col = -1; col < 2; col++) {
      const int x = col * 32 + shift, y = row * 16;
      // Each brick's base shade is 3 or 4, chosen by the parity of Noise for its column and row;
      // the seed row*3+col gives each brick its own speckle.
      FillTextured(p, x + 1, y + 1, 30, 14, KIT_RAMP_SLATE, 3 + (Noise(col, row, 7) % 2), row * 3 + col);
      Kit_FillRect(p, x + 1, y + 1, 30, 1, C(KIT_RAMP_SLATE, 6));
    }
  }
  return p;
}

kit_picture MakeIconRam() {
  kit_picture p = Kit_NewPicture(32, 32, C(KIT_RAMP_SLATE, 1));
  for (int i = 0; i < 6; i++) {
    // Six pins, 5 pixels apart from x 4, sit above (rows 3-6) and below (rows 25-28) the bevelled
    // green body.
    Kit_FillRect(p, 4 + 5 * i, 3, 2, 4, C(KIT_RAMP_GOLD, 12));
    Kit_FillRect(p, 4 + 5 * i, 25, 2, 4, C(KIT_RAMP_GOLD, 12));
  }
  Kit_DrawBevel(p, 2, 7, 28, 18, C(KIT_RAMP_GREEN, 9), C(KIT_RAMP_GREEN, 4), C(KIT_RAMP_GREEN, 1));
  CentredText(p, 12, "RAM", 1, C(KIT_RAMP_GREY, 15), C(KIT_RAMP_GREEN, 1));
  return p;
}

kit_picture MakeIconNet() {
  kit_picture p = Kit_NewPicture(32, 32, C(KIT_RAMP_SLATE, 1));
  Kit_FillRect(p, 15, 4, 2, 14, C(KIT_RAMP_GREY, 11));
  // A mast with a red dot at its top, and two slanted strokes on either side of the mast.
  Kit_FillCircle(p, 16, 4, 3, C(KIT_RAMP_RED, 14));
  Kit_DrawLine(p, 8, 10, 12, 6, C(KIT_RAMP_GREY, 9));
  Kit_DrawLine(p, 24, 10, 20, 6, C(KIT_RAMP_GREY, 9));
  CentredText(p, 21, "NET", 1, C(KIT_RAMP_RED, 15), C(KIT_RAMP_RED, 2));
  return p;
}

kit_picture MakeIconTurtle() {
  kit_picture p = Kit_NewPicture(32, 32, C(KIT_RAMP_SLATE, 1));
  const int leg = C(KIT_RAMP_GREEN, 10);
  Kit_FillRect(p, 7, 20, 4, 6, leg);
  Kit_FillRect(p, 20, 20, 4, 6, leg);
  Kit_FillCircle(p, 27, 16, 3, leg);
  // The legs and head are drawn first so that the shell circles overlap them; the eye pixel at
  // (28, 15) goes into the head circle last.
  Kit_FillCircle(p, 15, 16, 9, C(KIT_RAMP_GREEN, 5));
  Kit_FillCircle(p, 15, 15, 6, C(KIT_RAMP_GREEN, 8));
  Kit_FillRect(p, 6, 18, 19, 2, C(KIT_RAMP_SAND, 8));
  Kit_SetPixel(p, 28, 15, C(KIT_RAMP_GREY, 0));
  return p;
}

// ---- Status bar ----

kit_picture MakeMainBar() {
  kit_picture p = Panel(320, 24, KIT_RAMP_BROWN, 1);
  // Icon slots take the full 24 rows; value slots start one row down and are 22 rows high.
  Sunken(p, 0, 0, 24, 24, KIT_RAMP_BROWN, 4);    // armour icon
  Sunken(p, 24, 1, 80, 22, KIT_RAMP_BROWN, 3);   // armour value
  Sunken(p, 110, 0, 28, 24, KIT_RAMP_BROWN, 4);  // face
  Sunken(p, 136, 1, 80, 22, KIT_RAMP_BROWN, 3);  // health
  Sunken(p, 222, 0, 26, 24, KIT_RAMP_BROWN, 4);  // ammunition icon
  Sunken(p, 248, 1, 72, 22, KIT_RAMP_BROWN, 3);  // ammunition value
  return p;
}

kit_picture MakeInventoryBar(kit_ramp ramp, int seed) {
  kit_picture p = Panel(320, 24, ramp, seed);
  // Four ammunition-count slots, 48 pixels apart, fill the top 8 rows. Under them come seven
  // 24-wide weapon slots (x 0-167), the item slot from x 192 and the sigil slot from x 288 to the
  // right edge.
  for (int i = 0; i < 4; i++) Sunken(p, 4 + 48 * i, 0, 30, 8, ramp, 3);  // ammunition counts
  for (int i = 0; i < 7; i++) Sunken(p, 24 * i, 8, 24, 16, ramp, 4);     // weapons
  Sunken(p, 192, 8, 96, 16, ramp, 4);                                    // items
  Sunken(p, 288, 8, 32, 16, ramp, 3);                                    // sigils
  return p;
}

// Big digits and signs, 24x24 on a transparent ground, lit in their top half.
kit_picture MakeBigSign(char sign, int width, bool alarm) {
  kit_picture p = Kit_NewPicture(width, 24, T);
  const kit_ramp ramp = alarm ? KIT_RAMP_RED : KIT_RAMP_GOLD;
  const int face = C(ramp, 11), top = C(ramp, 15), shadow = C(alarm ? KIT_RAMP_RED : KIT_RAMP_BROWN, 2);
  // The colon gets a 16-wide picture (see num_colon) and is drawn one pixel to the left.
  const int x = sign == ':' ? -1 : 0;
  Kit_DrawText(p, x, 0, std::string(1, sign), 3, face, shadow);
  // Face pixels in rows 0-8 are recoloured to shade 15, so only the top of each sign is lit.
  Highlight(p, face, top, 9);
  return p;
}

// The small silhouettes of the weapons, drawn in one colour.
void DrawWeaponShape(kit_picture& p, int kind, int colour) {
  // Kinds 0-8 each have their own shape. Any other kind falls to default, where the first charge
  // moves 2 pixels right for each step past 9: kind 9 puts it at x 8, kind 11 at x 12.
  switch (kind) {
    case 0:  // single-barrelled gun
      Kit_FillRect(p, 3, 8, 14, 2, colour);
      Kit_FillRect(p, 15, 8, 6, 4, colour);
      break;
    case 1:  // double-barrelled gun
      Kit_FillRect(p, 2, 7, 15, 2, colour);
      Kit_FillRect(p, 2, 10, 15, 2, colour);
      Kit_FillRect(p, 15, 7, 6, 6, colour);
      break;
    case 2:  // nail gun: barrel and drum
      Kit_FillRect(p, 3, 8, 12, 2, colour);
      Kit_FillCircle(p, 15, 10, 3, colour);
      break;
    case 3:  // heavy nail gun: four barrels
      for (int i = 0; i < 4; i++) Kit_FillRect(p, 2, 6 + 2 * i, 12, 1, colour);
      Kit_FillRect(p, 13, 6, 8, 8, colour);
      break;
    case 4:  // launcher: short wide tube
      Kit_FillRect(p, 4, 7, 13, 5, colour);
      Kit_FillRect(p, 15, 12, 3, 2, colour);
      break;
    case 5:  // long launcher
      Kit_FillRect(p, 1, 8, 20, 4, colour);
      Kit_FillRect(p, 1, 7, 3, 6, colour);
      break;
    case 6:  // lightning gun: a bolt
      Kit_DrawLine(p, 3, 6, 9, 11, colour);
      Kit_DrawLine(p, 9, 11, 13, 6, colour);
      Kit_DrawLine(p, 13, 6, 20, 12, colour);
      Kit_FillRect(p, 17, 11, 4, 2, colour);
      break;
    case 7:  // laser: thin beam and emitter
      Kit_FillRect(p, 2, 9, 13, 1, colour);
      Kit_FillRect(p, 14, 7, 7, 5, colour);
      break;
    case 8:  // hammer
      Kit_FillRect(p, 5, 5, 8, 6, colour);
      Kit_FillRect(p, 8, 11, 2, 4, colour);
      break;
    default:  // grenade-like round charges
      Kit_FillCircle(p, 8 + (kind - 9) * 2, 9, 3, colour);
      Kit_FillCircle(p, 15, 9, 2, colour);
      break;
  }
}

// One weapon picture: row 0 owned, 1 selected, 2-6 the flashes after a pick-up.
kit_picture MakeWeapon(int kind, int number, int row) {
  int ground = C(KIT_RAMP_SLATE, 3), shape = C(KIT_RAMP_GREY, 10);
  if (row == 1) ground = C(KIT_RAMP_SLATE, 6), shape = C(KIT_RAMP_GOLD, 15);
  // Rows 2-6 use fire shades 15, 13, 11, 9 and 7 behind a near-black shape, so the flash fades
  // from phase to phase.
  if (row >= 2) ground = C(KIT_RAMP_FIRE, 15 - 2 * (row - 2)), shape = C(KIT_RAMP_GREY, 1);
  kit_picture p = Kit_NewPicture(24, 16, ground);
  Kit_DrawFrame(p, 0, 0, 24, 16, row == 1 ? C(KIT_RAMP_GOLD, 13) : C(KIT_RAMP_SLATE, 1));
  DrawWeaponShape(p, kind, shape);
  // Copies the left four columns of the small-digit glyph for number into the top-left corner in
  // the shape colour; number 2 uses glyph 20.
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 4; x++)
      if (Kit_GlyphBit(KIT_GLYPH_SMALL_DIGITS + number, x, y)) Kit_SetPixel(p, 1 + x, y, shape);
  return p;
}

kit_picture MakeAmmo(int kind) {
  kit_picture p = Kit_NewPicture(24, 24, C(KIT_RAMP_BROWN, 3));
  // Kinds 0-3 are the base game's ammunition and 4-6 the expansion's; any kind of 6 or more is
  // drawn as plasma.
  switch (kind) {
    case 0:  // shells
      for (int i = 0; i < 3; i++) {
        Kit_FillRect(p, 4 + 6 * i, 6, 4, 10, C(KIT_RAMP_RED, 10));
        Kit_FillRect(p, 4 + 6 * i, 16, 4, 3, C(KIT_RAMP_GOLD, 12));
      }
      break;
    case 1:  // nails
      for (int i = 0; i < 4; i++) Kit_DrawLine(p, 5 + 4 * i, 4, 7 + 4 * i, 20, C(KIT_RAMP_GREY, 12));
      break;
    case 2:  // rockets
      Kit_FillRect(p, 9, 6, 6, 13, C(KIT_RAMP_GREY, 10));
      Kit_FillRect(p, 10, 3, 4, 3, C(KIT_RAMP_RED, 12));
      Kit_FillRect(p, 7, 16, 10, 3, C(KIT_RAMP_SLATE, 8));
      break;
    case 3:  // cells
      Kit_DrawBevel(p, 5, 5, 14, 15, C(KIT_RAMP_TEAL, 13), C(KIT_RAMP_TEAL, 8), C(KIT_RAMP_TEAL, 3));
      Kit_FillRect(p, 9, 3, 6, 2, C(KIT_RAMP_GREY, 12));
      Kit_DrawLine(p, 13, 7, 10, 12, C(KIT_RAMP_GLOW, 9));
      Kit_DrawLine(p, 10, 12, 14, 12, C(KIT_RAMP_GLOW, 9));
      Kit_DrawLine(p, 14, 12, 11, 17, C(KIT_RAMP_GLOW, 9));
      break;
    case 4:  // lava nails
      for (int i = 0; i < 4; i++) Kit_DrawLine(p, 5 + 4 * i, 4, 7 + 4 * i, 20, C(KIT_RAMP_FLAME, 10));
      break;
    case 5:  // multiple rockets
      for (int i = 0; i < 2; i++) {
        Kit_FillRect(p, 5 + 8 * i, 7, 5, 12, C(KIT_RAMP_GREY, 10));
        Kit_FillRect(p, 6 + 8 * i, 4, 3, 3, C(KIT_RAMP_RED, 12));
      }
      break;
    default:  // plasma
      Kit_FillCircle(p, 12, 12, 7, C(KIT_RAMP_BLUE, 8));
      Kit_FillCircle(p, 11, 11, 3, C(KIT_RAMP_GLOW, 2));
      break;
  }
  return p;
}

kit_picture MakeArmour(kit_ramp ramp) {
  kit_picture p = Kit_NewPicture(24, 24, C(KIT_RAMP_BROWN, 3));
  for (int y = 3; y < 21; y++) {
    // Rows 3-12 are 18 pixels wide. From row 13 the half-width drops by one per row (8 at row 13,
    // 1 at row 20), which narrows the shield to a point; rows above 8 use the brighter shade 12.
    const int half = y < 13 ? 9 : 9 - (y - 12);
    Kit_FillRect(p, 12 - half, y, 2 * half, 1, C(ramp, y < 8 ? 12 : 9));
  }
  Kit_FillRect(p, 11, 5, 2, 13, C(ramp, 4));
  Kit_FillRect(p, 5, 9, 14, 2, C(ramp, 4));
  return p;
}

// A round emblem with a letter: items, powerups and the expansion pieces.
kit_picture MakeEmblem(int size, kit_ramp ramp, char letter) {
  kit_picture p = Kit_NewPicture(size, size, C(KIT_RAMP_SLATE, 2));
  // The inner circle is 2 smaller and sits one pixel up and to the left, so the darker rim shows
  // at the lower right; the letter's cell starts 4 pixels before the centre.
  const int r = size / 2 - 1;
  Kit_FillCircle(p, size / 2, size / 2, r, C(ramp, 6));
  Kit_FillCircle(p, size / 2 - 1, size / 2 - 1, r - 2, C(ramp, 10));
  Kit_DrawText(p, size / 2 - 4, size / 2 - 4, std::string(1, letter), 1, C(KIT_RAMP_GREY, 15), C(ramp, 2));
  return p;
}

kit_picture MakeKey(kit_ramp ramp) {
  kit_picture p = Kit_NewPicture(16, 9, C(KIT_RAMP_SLATE, 2));
  Kit_FillCircle(p, 4, 4, 3, C(ramp, 12));
  Kit_FillCircle(p, 4, 4, 1, C(KIT_RAMP_SLATE, 2));
  Kit_FillRect(p, 7, 3, 8, 2, C(ramp, 12));
  Kit_FillRect(p, 11, 5, 2, 3, C(ramp, 9));
  Kit_FillRect(p, 14, 5, 1, 2, C(ramp, 9));
  return p;
}

kit_picture MakeSigil(int n) {
  kit_picture p = Kit_NewPicture(8, 16, C(KIT_RAMP_SLATE, 1));
  const int c = C(KIT_RAMP_FLAME, 8 + n);
  Kit_FillRect(p, 3, 2, 2, 12, c);
  // Sigil n uses flame shade 8+n and has n+1 studs, 3 rows apart, alternating between x 1 and x 5;
  // n 3 puts studs at rows 3, 6, 9 and 12.
  for (int k = 0; k <= n; k++) Kit_FillRect(p, (k & 1) ? 5 : 1, 3 + 3 * k, 2, 2, c);
  return p;
}

// Faces: health step 4 (full) down to 0, plain or in pain, and the powerup faces.
enum class face_kind { normal, invisible, invulnerable, both, quad };

kit_picture MakeFace(int damage, bool pain, face_kind kind) {
  kit_picture p = Kit_NewPicture(24, 24, C(KIT_RAMP_SLATE, 2));
  kit_ramp skin_ramp = KIT_RAMP_SAND;
  if (kind == face_kind::invulnerable) skin_ramp = KIT_RAMP_GOLD;
  if (kind == face_kind::quad) skin_ramp = KIT_RAMP_BLUE;
  // damage is both a darkening and a wound count: face1 (damage 0) has skin shade 10 and no
  // wounds, face5 (damage 4) has shade 6 and four wounds, each placed by Noise in x 5-16, y 7-16.
  const int skin = C(skin_ramp, 10 - damage), dark = C(skin_ramp, 4);
  // Invisible and both draw no head at all, only eyes on the slate ground.
  if (kind != face_kind::invisible && kind != face_kind::both) {
    Kit_FillCircle(p, 12, 12, 10, dark);
    Kit_FillCircle(p, 12, 11, 9, skin);
    Kit_FillRect(p, 4, 2, 16, 4, C(KIT_RAMP_BROWN, 4));  // hair
    for (int k = 0; k < damage; k++)                     // wounds
      Kit_FillRect(p, 5 + (Noise(k, 1, 3) % 12), 7 + (Noise(k, 2, 3) % 10), 2, 2, C(KIT_RAMP_RED, 6));
  }
  const int eye = kind == face_kind::both        ? C(KIT_RAMP_GOLD, 15)
                  : kind == face_kind::invisible ? C(KIT_RAMP_GLOW, 9)
                                                 : C(KIT_RAMP_GREY, 15);
  // Pain replaces the eyes with two dark lines and an open red mouth, whatever the kind.
  if (pain) {
    Kit_FillRect(p, 6, 10, 4, 1, C(KIT_RAMP_GREY, 1));
    Kit_FillRect(p, 14, 10, 4, 1, C(KIT_RAMP_GREY, 1));
    Kit_FillRect(p, 9, 15, 6, 4, C(KIT_RAMP_RED, 3));
  } else {
    Kit_FillRect(p, 6, 9, 4, 3, eye);
    Kit_FillRect(p, 14, 9, 4, 3, eye);
    Kit_SetPixel(p, 8, 10, C(KIT_RAMP_GREY, 1));
    Kit_SetPixel(p, 16, 10, C(KIT_RAMP_GREY, 1));
    if (kind != face_kind::invisible && kind != face_kind::both) {
      const int mouth = kind == face_kind::quad ? C(KIT_RAMP_GREY, 15) : C(KIT_RAMP_RED, 4);
      Kit_FillRect(p, 8, 16, 8, 2, mouth);
    }
  }
  return p;
}

kit_picture MakeTeamBorder() {
  kit_picture p = Kit_NewPicture(24, 24, C(KIT_RAMP_BROWN, 3));
  Kit_DrawFrame(p, 0, 0, 24, 24, C(KIT_RAMP_GOLD, 12));
  Kit_DrawFrame(p, 1, 1, 22, 22, C(KIT_RAMP_BROWN, 8));
  return p;
}

void AddPicture(kit_lump_list& lumps, const std::string& name, const kit_picture& p) {
  // Each picture is stored as a picture-type lump in the WAD list.
  Kit_AddLump(lumps, name, KIT_LUMP_PICTURE, Kit_PictureBytes(p));
}

// Weapon pictures of one set: owned, selected and five flash phases.
void AddWeaponSet(kit_lump_list& lumps, const char* const suffixes[], const int kinds[], const int numbers[],
                  int count) {
  // Every weapon gives seven lumps: inv_ (row 0), inv2_ (row 1) and inva1_ to inva5_. Phase p uses
  // row p+1, so inva1 is the brightest flash.
  for (int i = 0; i < count; i++) {
    AddPicture(lumps, std::string("inv_") + suffixes[i], MakeWeapon(kinds[i], numbers[i], 0));
    AddPicture(lumps, std::string("inv2_") + suffixes[i], MakeWeapon(kinds[i], numbers[i], 1));
    for (int phase = 1; phase <= 5; phase++)
      AddPicture(lumps, "inva" + std::to_string(phase) + "_" + suffixes[i],
                 MakeWeapon(kinds[i], numbers[i], phase + 1));
  }
}

// ---- Menus and full-screen pictures ----

kit_picture MakeTitle(std::string_view text) {
  // Width is the scale-2 text width plus 24, which leaves 12 pixels on each side once the text is
  // centred.
  kit_picture p = Panel(Kit_TextWidth(text, 2) + 24, 24, KIT_RAMP_BROWN, 11);
  const int face = C(KIT_RAMP_GOLD, 12);
  CentredText(p, 4, text, 2, face, C(KIT_RAMP_BROWN, 1));
  Highlight(p, face, C(KIT_RAMP_GOLD, 15), 10);
  return p;
}

// A word plate drawn opaque over the game (pause, loading, ranking, complete).
kit_picture MakePlate(std::string_view text, int width) {
  kit_picture p = Panel(width, 24, KIT_RAMP_SLATE, 13);
  const int face = C(KIT_RAMP_GREY, 14);
  CentredText(p, 4, text, 2, face, C(KIT_RAMP_SLATE, 1));
  return p;
}

// Menu items: one line of big text every 20 rows on a transparent ground.
kit_picture MakeItems(std::initializer_list<std::string_view> items) {
  // Each item gets a 20-row slot with its text starting 2 rows down; the width is fixed at 240.
  kit_picture p = Kit_NewPicture(240, 20 * static_cast<int>(items.size()), T);
  int y = 2;
  const int face = C(KIT_RAMP_GREY, 13);
  for (std::string_view item : items) {
    Kit_DrawText(p, 0, y, item, 2, face, C(KIT_RAMP_GREY, 2));
    y += 20;
  }
  return p;
}

kit_picture MakePlaque() {
  kit_picture p = Kit_NewPicture(32, 144, T);
  Kit_DrawBevel(p, 2, 0, 28, 144, C(KIT_RAMP_BROWN, 10), C(KIT_RAMP_BROWN, 5), C(KIT_RAMP_BROWN, 1));
  FillTextured(p, 4, 2, 24, 140, KIT_RAMP_BROWN, 5, 21);
  const char* word = "KELVO";
  // Five letters, 26 rows apart, from y 10 down to y 114 on the 144-row strip.
  for (int i = 0; i < 5; i++)
    Kit_DrawText(p, 8, 10 + 26 * i, std::string(1, word[i]), 2, C(KIT_RAMP_GOLD, 13), C(KIT_RAMP_BROWN, 1));
  return p;
}

kit_picture MakeMenuDot(int frame) {
  // The six offsets step round the centre; frame must be 0-5 because it indexes spin directly
  // (menudot1-6 pass 0-5).
  static constexpr int spin[6][2] = {{4, 0}, {2, 3}, {-2, 3}, {-4, 0}, {-2, -3}, {2, -3}};
  kit_picture p = Kit_NewPicture(16, 16, T);
  Kit_FillCircle(p, 8, 8, 6, C(KIT_RAMP_RED, 6));
  Kit_FillCircle(p, 8, 8, 4, C(KIT_RAMP_RED, 11));
  Kit_FillCircle(p, 8 + spin[frame][0], 8 + spin[frame][1], 1, C(KIT_RAMP_GLOW, 8));
  return p;
}

// The text box pieces: the border in gold on brown, the inside dark. Corners leave
// their outermost pixel transparent.
kit_picture MakeBoxPiece(int width, bool top, bool bottom, bool left, bool right, bool alternate) {
  kit_picture p = Kit_NewPicture(width, 8, C(KIT_RAMP_SLATE, alternate ? 2 : 1));
  const int edge = C(KIT_RAMP_GOLD, 10), outer = C(KIT_RAMP_BROWN, 3);
  // From the outside in: two brown rows or columns, then one gold edge line, then the dark inside;
  // alternate only changes the inside shade.
  if (top) Kit_FillRect(p, 0, 0, width, 2, outer), Kit_FillRect(p, 0, 2, width, 1, edge);
  if (bottom) Kit_FillRect(p, 0, 6, width, 2, outer), Kit_FillRect(p, 0, 5, width, 1, edge);
  if (left)
    Kit_FillRect(p, 0, 0, 2, 8, outer), Kit_FillRect(p, 2, top ? 2 : 0, 1, top || bottom ? 4 : 8, edge);
  if (right)
    Kit_FillRect(p, width - 2, 0, 2, 8, outer),
        Kit_FillRect(p, width - 3, top ? 2 : 0, 1, top || bottom ? 4 : 8, edge);
  // Each corner piece clears only its single outermost pixel to T, which rounds the box corner by
  // one pixel.
  if (top && left) Kit_SetPixel(p, 0, 0, T);
  if (top && right) Kit_SetPixel(p, width - 1, 0, T);
  if (bottom && left) Kit_SetPixel(p, 0, 7, T);
  if (bottom && right) Kit_SetPixel(p, width - 1, 7, T);
  return p;
}

kit_picture MakeBigBox() {
  kit_picture p = Kit_NewPicture(72, 64, T);
  // The bevel's top-left lines are gold and its bottom-right lines brown, with a second brown
  // frame two pixels inside; only the picture's ground is transparent.
  Kit_DrawBevel(p, 0, 0, 72, 64, C(KIT_RAMP_GOLD, 10), C(KIT_RAMP_SLATE, 2), C(KIT_RAMP_BROWN, 3));
  Kit_DrawFrame(p, 2, 2, 68, 60, C(KIT_RAMP_BROWN, 5));
  return p;
}

// The player figure of the setup menu: shirt in 16-31 and trousers in 96-111, the
// two ranges the colour translation replaces.
kit_picture MakeMenuPlayer() {
  kit_picture p = Kit_NewPicture(48, 48, T);
  // These lambdas return raw palette indices rather than going through C, so the clothes stay in
  // the two translated ranges: shirt(9) is index 25 and pants(10) is 106.
  auto shirt = [](int shade) { return 16 + shade; };
  auto pants = [](int shade) { return 96 + shade; };
  Kit_FillCircle(p, 24, 7, 5, C(KIT_RAMP_SAND, 10));
  Kit_FillRect(p, 21, 2, 7, 3, C(KIT_RAMP_BROWN, 3));
  Kit_FillRect(p, 16, 13, 16, 16, shirt(9));
  Kit_FillRect(p, 16, 13, 4, 16, shirt(12));
  Kit_FillRect(p, 28, 13, 4, 16, shirt(6));
  Kit_FillRect(p, 10, 14, 5, 14, shirt(8));
  Kit_FillRect(p, 33, 14, 5, 14, shirt(5));
  Kit_FillRect(p, 10, 28, 5, 3, C(KIT_RAMP_SAND, 9));
  Kit_FillRect(p, 33, 28, 5, 3, C(KIT_RAMP_SAND, 8));
  Kit_FillRect(p, 16, 29, 16, 3, C(KIT_RAMP_BROWN, 2));  // belt
  Kit_FillRect(p, 17, 32, 6, 13, pants(10));
  Kit_FillRect(p, 25, 32, 6, 13, pants(7));
  Kit_FillRect(p, 16, 45, 7, 3, C(KIT_RAMP_GREY, 3));
  Kit_FillRect(p, 25, 45, 7, 3, C(KIT_RAMP_GREY, 3));
  return p;
}

kit_picture MakeConsoleBackground() {
  kit_picture p = Kit_NewPicture(320, 200, 0);
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++) {
      // Bricks are 12 rows high and 24 wide, with odd rows shifted by 12. Mortar (y % 12 == 0, or
      // (x+offset) % 24 == 0) gets shade 1. Noise over 3x3 cells makes about a third of the cells
      // shade 3 and the rest shade 2.
      const int brick_row = y / 12, offset = (brick_row & 1) ? 12 : 0;
      const bool mortar = y % 12 == 0 || (x + offset) % 24 == 0;
      const int shade = mortar ? 1 : 2 + (Noise(x / 3, y / 3, 5) % 3 == 0 ? 1 : 0);
      Kit_SetPixel(p, x, y, C(KIT_RAMP_SLATE, shade));
    }
  const int face = C(KIT_RAMP_FIRE, 11);
  CentredText(p, 60, "KELVO", 6, face, C(KIT_RAMP_BROWN, 1));
  // Only face pixels in rows above 84 are brightened, which lights the upper part of the big
  // title.
  Highlight(p, face, C(KIT_RAMP_FIRE, 14), 84);
  CentredText(p, 120, "a software-drawn engine", 1, C(KIT_RAMP_GREY, 9), C(KIT_RAMP_SLATE, 0));
  // A four-row gold strip at the bottom (rows 196-199), with its top row drawn brighter.
  Kit_FillRect(p, 0, 196, 320, 4, C(KIT_RAMP_GOLD, 9));
  Kit_FillRect(p, 0, 196, 320, 1, C(KIT_RAMP_GOLD, 13));
  // A recessed plate under the version number that the engine stamps at (277, 186).
  Kit_DrawBevel(p, 272, 183, 44, 13, C(KIT_RAMP_SLATE, 0), C(KIT_RAMP_SLATE, 1), C(KIT_RAMP_SLATE, 4));
  return p;
}

struct help_page {
  const char* title;
  const char* lines[12];
};

// Each page's lines end at the first nullptr, and entries left unlisted are null too; the drawing
// loop also stops after 12 lines.
constexpr help_page help_pages[6] = {
    {"WELCOME",
     {"Kelvo draws every frame in software.", "", "This sample game shows the engine's",
      "menus, console and status bar.", "", "Use the arrow keys to turn the page,", "ESCAPE to go back.",
      nullptr}},
    {"MOVING",
     {"UPARROW     walk forward", "DOWNARROW   backpedal", "LEFTARROW   turn left", "RIGHTARROW  turn right",
      ",  .        step left / right", "SPACE       jump or swim up", "SHIFT       run",
      "ALT         sidestep", "PGUP PGDN   look up / down", "END         center view", nullptr}},
    {"FIGHTING",
     {"CTRL        attack", "MOUSE1      attack", "1 - 8       choose a weapon", "/           next weapon",
      "TAB         show the scores", "", "Pick up ammunition to keep", "your weapons firing.", nullptr}},
    {"THE STATUS BAR",
     {"Left:   armour and its value", "Middle: your face and health", "Right:  current ammunition", "",
      "Above it the inventory shows the", "weapons you own, ammunition counts,", "keys, powerups and sigils.",
      nullptr}},
    {"THE GAME PAD",
     {"Cross       jump / choose", "Triangle    menu", "R1          attack", "L1          jump",
      "Square      next weapon", "Start       pause", "Select      scores", "Circle      run",
      "L2 R2       quick save / load", "L3          screenshot", nullptr}},
    {"THE CONSOLE",
     {"The ` key opens the console.", "", "Type a command and press ENTER:", "  map start     begin the game",
      "  bind KEY CMD  set a key", "  exec FILE     run a script", "  quit          leave", "",
      "TAB completes a name.", nullptr}},
};

kit_picture MakeHelpPage(int n) {
  kit_picture p = Panel(320, 200, KIT_RAMP_SLATE, 30 + n);
  const help_page& page = help_pages[n];
  const int face = C(KIT_RAMP_GOLD, 12);
  CentredText(p, 8, page.title, 2, face, C(KIT_RAMP_BROWN, 1));
  Highlight(p, face, C(KIT_RAMP_GOLD, 15), 14);
  Kit_FillRect(p, 16, 30, 288, 1, C(KIT_RAMP_GOLD, 9));
  // Lines step 11 rows from y 40, so even a twelfth line (y 161) stays above the footer at y 184.
  for (int i = 0; i < 12 && page.lines[i]; i++)
    Kit_DrawText(p, 16, 40 + 11 * i, page.lines[i], 1, C(KIT_RAMP_GREY, 14), C(KIT_RAMP_SLATE, 0));
  // The footer numbers pages from 1, so help0 reads "page 1 of 6"; the 6 matches the size of
  // help_pages.
  const std::string footer = "page " + std::to_string(n + 1) + " of 6";
  Kit_DrawText(p, 16, 184, footer, 1, C(KIT_RAMP_GREY, 10), C(KIT_RAMP_SLATE, 0));
  return p;
}

kit_picture MakeIntermission() {
  kit_picture p = Kit_NewPicture(160, 112, T);
  const int face = C(KIT_RAMP_GOLD, 12), shadow = C(KIT_RAMP_BROWN, 1);
  // The three labels sit 40 rows apart, at y 12, 52 and 92, on a transparent ground.
  Kit_DrawText(p, 8, 12, "TIME", 2, face, shadow);
  Kit_DrawText(p, 8, 52, "SECRETS", 2, face, shadow);
  Kit_DrawText(p, 8, 92, "KILLS", 2, face, shadow);
  return p;
}

kit_picture MakeFinale() {
  kit_picture p = Kit_NewPicture(288, 24, T);
  const int face = C(KIT_RAMP_FIRE, 12);
  CentredText(p, 4, "CONGRATULATIONS", 2, face, C(KIT_RAMP_BROWN, 1));
  Highlight(p, face, C(KIT_RAMP_FIRE, 15), 10);
  return p;
}

void AddLoose(kit_member_list& list, const std::string& name, const kit_picture& p) {
  Kit_AddMember(list, "gfx/" + name + ".lmp", Kit_PictureBytes(p));
}

}  // namespace

kit_lump_list Kit_MakeGfxLumps() {
  kit_lump_list lumps;
  // The font goes in as a raw lump made by Kit_MakeFont, not through Kit_PictureBytes like every
  // other entry here.
  Kit_AddLump(lumps, "conchars", KIT_LUMP_RAW, Kit_MakeFont());
  AddPicture(lumps, "disc", MakeDisc());
  AddPicture(lumps, "backtile", MakeBackTile());
  AddPicture(lumps, "ram", MakeIconRam());
  AddPicture(lumps, "net", MakeIconNet());
  AddPicture(lumps, "turtle", MakeIconTurtle());

  // Each digit is added twice: num_ in gold and anum_ in red.
  for (int d = 0; d < 10; d++) {
    AddPicture(lumps, "num_" + std::to_string(d), MakeBigSign(static_cast<char>('0' + d), 24, false));
    AddPicture(lumps, "anum_" + std::to_string(d), MakeBigSign(static_cast<char>('0' + d), 24, true));
  }
  AddPicture(lumps, "num_minus", MakeBigSign('-', 24, false));
  AddPicture(lumps, "anum_minus", MakeBigSign('-', 24, true));
  AddPicture(lumps, "num_colon", MakeBigSign(':', 16, false));
  AddPicture(lumps, "num_slash", MakeBigSign('/', 24, false));

  static const char* const weapons[7] = {"shotgun", "sshotgun", "nailgun", "snailgun",
                                         "rlaunch", "srlaunch", "lightng"};
  static const int weapon_kinds[7] = {0, 1, 2, 3, 4, 5, 6};
  // These are the digits drawn on each weapon picture: 2 for the shotgun up to 8 for the lightning
  // gun.
  static const int weapon_numbers[7] = {2, 3, 4, 5, 6, 7, 8};
  AddWeaponSet(lumps, weapons, weapon_kinds, weapon_numbers, 7);

  AddPicture(lumps, "sb_shells", MakeAmmo(0));
  AddPicture(lumps, "sb_nails", MakeAmmo(1));
  AddPicture(lumps, "sb_rocket", MakeAmmo(2));
  AddPicture(lumps, "sb_cells", MakeAmmo(3));
  AddPicture(lumps, "sb_armor1", MakeArmour(KIT_RAMP_GREEN));
  AddPicture(lumps, "sb_armor2", MakeArmour(KIT_RAMP_GOLD));
  AddPicture(lumps, "sb_armor3", MakeArmour(KIT_RAMP_RED));
  AddPicture(lumps, "sb_key1", MakeKey(KIT_RAMP_GREY));
  AddPicture(lumps, "sb_key2", MakeKey(KIT_RAMP_GOLD));
  AddPicture(lumps, "sb_invis", MakeEmblem(16, KIT_RAMP_VIOLET, 'I'));
  AddPicture(lumps, "sb_invuln", MakeEmblem(16, KIT_RAMP_RED, 'P'));
  AddPicture(lumps, "sb_suit", MakeEmblem(16, KIT_RAMP_GREEN, 'S'));
  AddPicture(lumps, "sb_quad", MakeEmblem(16, KIT_RAMP_BLUE, 'Q'));
  // sb_sigil1 to sb_sigil4 are drawn by MakeSigil 0 to 3.
  for (int i = 1; i <= 4; i++) AddPicture(lumps, "sb_sigil" + std::to_string(i), MakeSigil(i - 1));

  // face1 is step 0 (unhurt) and face5 is step 4; each step also gets a face_p pain picture.
  for (int step = 0; step < 5; step++) {
    AddPicture(lumps, "face" + std::to_string(step + 1), MakeFace(step, false, face_kind::normal));
    AddPicture(lumps, "face_p" + std::to_string(step + 1), MakeFace(step, true, face_kind::normal));
  }
  AddPicture(lumps, "face_invis", MakeFace(0, false, face_kind::invisible));
  AddPicture(lumps, "face_invul2", MakeFace(0, false, face_kind::invulnerable));
  AddPicture(lumps, "face_inv2", MakeFace(0, false, face_kind::both));
  AddPicture(lumps, "face_quad", MakeFace(0, false, face_kind::quad));

  AddPicture(lumps, "sbar", MakeMainBar());
  AddPicture(lumps, "ibar", MakeInventoryBar(KIT_RAMP_BROWN, 2));
  // The score bar is a plain slate panel with no slots.
  AddPicture(lumps, "scorebar", Panel(320, 24, KIT_RAMP_SLATE, 3));

  // The two expansion sets, so that either game-variant switch finds its pictures.
  static const char* const sorbelin_weapons[5] = {"laser", "mjolnir", "gren_prox", "prox_gren", "prox"};
  static const int sorbelin_kinds[5] = {7, 8, 9, 10, 11};
  // Kinds 9-11 all take DrawWeaponShape's default round charges; the three proximity names all
  // show digit 6.
  static const int sorbelin_numbers[5] = {9, 1, 6, 6, 6};
  AddWeaponSet(lumps, sorbelin_weapons, sorbelin_kinds, sorbelin_numbers, 5);
  AddPicture(lumps, "sb_wsuit", MakeEmblem(16, KIT_RAMP_TEAL, 'W'));
  AddPicture(lumps, "sb_eshld", MakeEmblem(16, KIT_RAMP_SLATE, 'E'));

  AddPicture(lumps, "vd_invbar1", MakeInventoryBar(KIT_RAMP_PLUM, 4));
  AddPicture(lumps, "vd_invbar2", MakeInventoryBar(KIT_RAMP_SLATE, 5));
  static const char* const vandu_weapons[5] = {"vd_lava", "vd_superlava", "vd_gren", "vd_multirock",
                                               "vd_plasma"};
  static const int vandu_kinds[5] = {2, 3, 4, 5, 6};
  // These are single pictures in the selected style (row 1) with digits 4 to 8, not full
  // seven-picture sets.
  for (int k = 0; k < 5; k++) AddPicture(lumps, vandu_weapons[k], MakeWeapon(vandu_kinds[k], k + 4, 1));
  AddPicture(lumps, "vd_shield1", MakeEmblem(16, KIT_RAMP_BLUE, 'D'));
  AddPicture(lumps, "vd_agrav1", MakeEmblem(16, KIT_RAMP_TEAL, 'A'));
  AddPicture(lumps, "vd_teambord", MakeTeamBorder());
  AddPicture(lumps, "vd_ammolava", MakeAmmo(4));
  AddPicture(lumps, "vd_ammomulti", MakeAmmo(5));
  AddPicture(lumps, "vd_ammoplasma", MakeAmmo(6));
  return lumps;
}

kit_member_list Kit_MakeLoosePictures() {
  kit_member_list list;
  // AddLoose stores each picture as gfx/<name>.lmp.
  AddLoose(list, "conback", MakeConsoleBackground());
  AddLoose(list, "pause", MakePlate("PAUSED", 128));
  AddLoose(list, "loading", MakePlate("LOADING", 144));
  AddLoose(list, "ranking", MakePlate("RANKINGS", 160));
  AddLoose(list, "complete", MakePlate("COMPLETE", 192));
  AddLoose(list, "inter", MakeIntermission());
  AddLoose(list, "finale", MakeFinale());

  AddLoose(list, "kplaque", MakePlaque());
  AddLoose(list, "ttl_main", MakeTitle("MAIN MENU"));
  AddLoose(list, "ttl_sgl", MakeTitle("SINGLE PLAYER"));
  AddLoose(list, "p_load", MakeTitle("LOAD GAME"));
  AddLoose(list, "p_save", MakeTitle("SAVE GAME"));
  AddLoose(list, "p_multi", MakeTitle("MULTIPLAYER"));
  AddLoose(list, "p_option", MakeTitle("OPTIONS"));
  AddLoose(list, "ttl_cstm", MakeTitle("CONTROLS"));
  AddLoose(list, "mainmenu", MakeItems({"SINGLE PLAYER", "MULTIPLAYER", "OPTIONS", "HELP", "QUIT"}));
  AddLoose(list, "sp_menu", MakeItems({"NEW GAME", "LOAD", "SAVE"}));
  AddLoose(list, "mp_menu", MakeItems({"JOIN A GAME", "NEW GAME", "SETUP"}));
  for (int i = 1; i <= 6; i++) AddLoose(list, "menudot" + std::to_string(i), MakeMenuDot(i - 1));

  AddLoose(list, "box_tl", MakeBoxPiece(8, true, false, true, false, false));
  AddLoose(list, "box_ml", MakeBoxPiece(8, false, false, true, false, false));
  AddLoose(list, "box_bl", MakeBoxPiece(8, false, true, true, false, false));
  AddLoose(list, "box_tm", MakeBoxPiece(16, true, false, false, false, false));
  AddLoose(list, "box_mm", MakeBoxPiece(16, false, false, false, false, false));
  AddLoose(list, "box_mm2", MakeBoxPiece(16, false, false, false, false, true));
  AddLoose(list, "box_bm", MakeBoxPiece(16, false, true, false, false, false));
  AddLoose(list, "box_tr", MakeBoxPiece(8, true, false, false, true, false));
  AddLoose(list, "box_mr", MakeBoxPiece(8, false, false, false, true, false));
  AddLoose(list, "box_br", MakeBoxPiece(8, false, true, false, true, false));
  AddLoose(list, "bigbox", MakeBigBox());
  AddLoose(list, "menuplyr", MakeMenuPlayer());
  for (int i = 0; i < 6; i++) AddLoose(list, "help" + std::to_string(i), MakeHelpPage(i));
  return list;
}

void Kit_AddSampleGraphics(kit_member_list& members) {
  // The palette is built once and used both for its own member and for the colormap made from it;
  // the WAD comes first, then the palette, the colormap and the loose pictures.
  const kit_bytes palette = Kit_MakePalette();
  Kit_AddMember(members, "gfx.wad", Kit_BuildWad(Kit_MakeGfxLumps()));
  Kit_AddMember(members, "gfx/palette.lmp", palette);
  Kit_AddMember(members, "gfx/colormap.lmp", Kit_MakeColormap(palette));
  Kit_AddMembers(members, Kit_MakeLoosePictures());
}
