// The renderer test bench's entities: meshes and sprites from the content kit
// written into the game folder and loaded, entities placed in the client's lists
// as the client will place them, and the sample level's scene of a player mesh, a
// spark sprite, the weapon in view and a few particle effects.
#pragma once

#include <string>

#include "client/client.h"
#include "core/maths.h"
#include "tools/kit/mesh_writer.h"
#include "tools/kit/sprite_writer.h"

struct model;

// The kit's mesh or sprite written as name into the bench's game folder (the
// folder TestRender_Start gave) and loaded through the model table.
model* TestRender_LoadMesh(const std::string& game_folder, const kit_mesh& mesh, const std::string& name);
model* TestRender_LoadSprite(const std::string& game_folder, const kit_sprite& sprite,
                             const std::string& name);

// A cube mesh of half-size half around its origin, its faces wound to face out,
// one 8x8 skin of one colour, frame "base".
kit_mesh TestRender_CubeMesh(float half, int colour = 20);
// A one-frame sprite of width x height pixels of one colour, hot spot in the middle.
kit_sprite TestRender_SquareSprite(int type, int width, int height, int colour);

// The entity reset and given the model, origin and angles and the host's colour
// map, and appended to the visible-entity list of the next frame.
void TestRender_PlaceEntity(render_entity& entity, model* m, const vector3& origin,
                            const vector3& angles = {0, 0, 0});
// The client's weapon in view: the model at the eye, health 100.
void TestRender_PlaceWeapon(model* m);

// The artefacts folder under the directory the test program started in (the
// test run's), made when missing.
std::string TestRender_RunArtefacts();

// The renderer started on a long room (1024 x 512 x 256) lit from its middle, the
// eye at (64, 256, 128) looking along +x. Returns the game folder.
std::string TestRender_StartLongRoom();

// The sample level loaded, the view at the player start looking along +x, and in
// front of the eye a player mesh, a spark sprite, the weapon and a few particle
// effects. Call after TestRender_Start; the entities are the client's.
void TestRender_SampleScene(const std::string& game_folder);
