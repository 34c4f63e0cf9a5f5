// Temporary entities and beams: impacts, explosions, splashes and beams read from
// the server's messages, with their lights and sounds; the beam table; and the
// per-frame rows of models that draw the live beams.
#include "client/client_tent.h"

#include <cmath>
#include <cstdlib>

#include "client/client.h"
#include "client/client_main.h"
#include "client/client_parse.h"
#include "core/console.h"
#include "core/msg.h"
#include "host/host.h"
#include "platform/ps2/display.h"
#include "platform/ps2/sound.h"
#include "platform/ps2/sys.h"
#include "render/model.h"
#include "render/particles.h"
#include "server/protocol.h"

// A slot is free when its model is null or its end_time has passed; CL_ReadBeam reuses such slots
// and CL_UpdateTempEntities skips them.
beam client_beams[MAX_BEAMS];

// The sounds of the effects, precached once at client start-up.
static sound_effect* sound_wizard_hit;
static sound_effect* sound_knight_hit;
static sound_effect* sound_tink;
static sound_effect* sound_ricochet[3];
static sound_effect* sound_explosion;

void CL_PrecacheTempEntitySounds() {
  sound_wizard_hit = Sound_PrecacheSound("wizard/hit.wav");
  sound_knight_hit = Sound_PrecacheSound("hknight/hit.wav");
  sound_tink = Sound_PrecacheSound("weapons/tink1.wav");
  sound_ricochet[0] = Sound_PrecacheSound("weapons/ric1.wav");
  sound_ricochet[1] = Sound_PrecacheSound("weapons/ric2.wav");
  sound_ricochet[2] = Sound_PrecacheSound("weapons/ric3.wav");
  sound_explosion = Sound_PrecacheSound("weapons/r_exp3.wav");
}

static void CL_EffectSound(sound_effect* sound, const vector3& at) {
  Sound_StartSound(-1, 0, sound, at, 1, 1);
}

// A spark's sound: mostly a tink, one time in five a ricochet.
static void CL_ImpactSound(const vector3& at) {
  // r % 5 is nonzero four times in five, so the tink plays and the ricochet branch is left.
  int r = std::rand();
  if (r % 5) {
    CL_EffectSound(sound_tink, at);
    return;
  }
  // r is 0..3 here: 1 picks the first ricochet, 2 the second, and both 0 and 3 the third, so the
  // third is chosen twice as often.
  r = std::rand() & 3;
  CL_EffectSound(r == 1 ? sound_ricochet[0] : r == 2 ? sound_ricochet[1] : sound_ricochet[2], at);
}

static void CL_ExplosionLight(const vector3& at) {
  // The light starts at radius 350 and is set to die half a second of client time from now.
  dynamic_light* light = CL_AllocateDynamicLight(0);
  light->origin = at;
  light->radius = 350;
  light->die_time = static_cast<float>(cl.time + 0.5);
  light->decay = 300;
}

void CL_ReadBeam(::model* model) {
  // All three fields are read before the model check, so the message stays aligned for the bytes
  // that follow even when nothing is stored.
  const int entity = MSG_ReadShort();
  const vector3 start = CL_ReadPosition();
  const vector3 end = CL_ReadPosition();
  // A game without this beam's model draws nothing for it.
  if (!model) return;

  // An entity's existing beam is updated in place, so one entity never holds two slots. Only when
  // it has none is the first free or expired slot taken.
  beam* slot = nullptr;
  for (beam& candidate : client_beams) {
    if (candidate.entity == entity) {
      slot = &candidate;
      break;
    }
  }
  if (!slot) {
    for (beam& candidate : client_beams) {
      if (!candidate.model || static_cast<double>(candidate.end_time) < cl.time) {
        slot = &candidate;
        break;
      }
    }
  }
  // With every slot in use and unexpired, the new beam is dropped for this message.
  if (!slot) {
    Con_PrintFormatted("beam list overflow!\n");
    return;
  }
  slot->entity = entity;
  slot->model = model;
  // The beam lives BEAM_LIFE past this message and lasts only while the server keeps resending it.
  slot->end_time = static_cast<float>(cl.time + static_cast<double>(BEAM_LIFE));
  slot->start[0] = start.x;
  slot->start[1] = start.y;
  slot->start[2] = start.z;
  slot->end[0] = end.x;
  slot->end[1] = end.y;
  slot->end[2] = end.z;
}

void CL_ParseTEnt() {
  static const char* const beam_models[] = {"progs/bolt.mdl", "progs/bolt2.mdl", "progs/bolt3.mdl",
                                            "progs/beam.mdl"};
  const int type = MSG_ReadByte();
  // Beam types are handled before the range check and read their own body. Every other type reads
  // a single position below.
  switch (type) {
    // The server or a demo names the effect: a model the game lacks must not end
    // the program.
    case TE_BOLT_BEAM: CL_ReadBeam(Mod_FindAndLoad(beam_models[0], 0)); return;
    case TE_BOLT2_BEAM: CL_ReadBeam(Mod_FindAndLoad(beam_models[1], 0)); return;
    case TE_BOLT3_BEAM: CL_ReadBeam(Mod_FindAndLoad(beam_models[2], 0)); return;
    case TE_MODEL_BEAM: CL_ReadBeam(Mod_FindAndLoad(beam_models[3], 0)); return;
    default: break;
  }
  // A type byte cut off by the end of the message reads -1: it is refused with the
  // other bad types.
  if (type < 0 || type > TE_LAST) Host_Error("CL_ParseTEnt: bad type");

  // A type inside the range that no case below lists still consumes its position and draws
  // nothing.
  const vector3 at = CL_ReadPosition();
  switch (type) {
    case TE_SMALL_IMPACT:
      R_SprayParticles(at, vector3{}, 0, 10);
      CL_ImpactSound(at);
      break;
    case TE_LARGE_IMPACT:
      R_SprayParticles(at, vector3{}, 0, 20);
      CL_ImpactSound(at);
      break;
    case TE_SILENT_IMPACT: R_SprayParticles(at, vector3{}, 0, 20); break;
    case TE_BLAST:
      R_ExplosionParticles(at);
      CL_ExplosionLight(at);
      CL_EffectSound(sound_explosion, at);
      break;
    case TE_BLOB_BLAST:
      R_BlobExplosionParticles(at);
      CL_EffectSound(sound_explosion, at);
      break;
    case TE_WIZARD_HIT:
      R_SprayParticles(at, vector3{}, 20, 30);
      CL_EffectSound(sound_wizard_hit, at);
      break;
    case TE_KNIGHT_HIT:
      R_SprayParticles(at, vector3{}, 226, 20);
      CL_EffectSound(sound_knight_hit, at);
      break;
    case TE_LAVA_SPLASH: R_LavaSplashParticles(at); break;
    case TE_TELEPORT_SPLASH: R_TeleportParticles(at); break;
    case TE_COLOUR_BLAST: {
      // The two bytes follow the position in the message, so they must be read after it.
      const int first_colour = MSG_ReadByte();
      const int colour_count = MSG_ReadByte();
      R_ColourExplosionParticles(at, first_colour, colour_count);
      CL_ExplosionLight(at);
      CL_EffectSound(sound_explosion, at);
      break;
    }
    default: break;
  }
}

render_entity* CL_AllocateTempEntity() {
  // Both limits are checked before either count moves, so a refused call changes nothing. Each
  // allocated entity is also put in the visible list, so callers only fill it in.
  if (client_visible_entity_count >= MAX_VISIBLE_ENTITIES) return nullptr;
  if (client_temp_entity_count >= MAX_TEMP_ENTITIES) return nullptr;
  render_entity* entity = &client_temp_entities[client_temp_entity_count++];
  *entity = render_entity{};
  client_visible_entities[client_visible_entity_count++] = entity;
  entity->colormap = vid.colour_map;
  return entity;
}

constexpr double DEGREES_PER_RADIAN = 180.0 / 3.14159265358979323846;

void CL_UpdateTempEntities() {
  // Temporary entities are rebuilt from the beam table every frame, so last frame's rows are
  // reused from the start.
  client_temp_entity_count = 0;

  for (beam& b : client_beams) {
    if (!b.model || static_cast<double>(b.end_time) < cl.time) continue;

    if (b.entity == cl.view_entity) {
      // The player's own beam follows the player.
      for (int j = 0; j < 3; j++) b.start[j] = client_entities[cl.view_entity].origin[j];
    }

    vector3 distance{b.end[0] - b.start[0], b.end[1] - b.start[1], b.end[2] - b.start[2]};
    float yaw;
    float pitch;
    // A vertical beam has no yaw, because atan2(0, 0) gives no direction. It points straight up at
    // 90 or down at 270, and a zero-length beam gets 270 but draws no models.
    if (distance.x == 0 && distance.y == 0) {
      yaw = 0;
      pitch = distance.z > 0 ? 90 : 270;
    } else {
      // Angles are truncated to whole degrees and moved into 0..360. For a distance of (-1,-1,0),
      // atan2 gives -135, which becomes 225.
      yaw = static_cast<float>(static_cast<int>(
          std::atan2(static_cast<double>(distance.y), static_cast<double>(distance.x)) * DEGREES_PER_RADIAN));
      if (yaw < 0) yaw += 360;
      const double forward = std::sqrt(static_cast<double>(distance.x) * static_cast<double>(distance.x) +
                                       static_cast<double>(distance.y) * static_cast<double>(distance.y));
      pitch = static_cast<float>(
          static_cast<int>(std::atan2(static_cast<double>(distance.z), forward) * DEGREES_PER_RADIAN));
      if (pitch < 0) pitch += 360;
    }

    vector3 origin{b.start[0], b.start[1], b.start[2]};
    // d counts down as the remaining length. A 100-unit beam places models at 0, 30, 60 and 90
    // units from the start, with d at 100, 70, 40 and 10, then stops at -20.
    float d = NormaliseVector(distance);
    while (d > 0) {
      render_entity* entity = CL_AllocateTempEntity();
      if (!entity) return;  // out of room: the rest is not drawn this frame
      entity->origin[0] = origin.x;
      entity->origin[1] = origin.y;
      entity->origin[2] = origin.z;
      entity->model = b.model;
      entity->angles[0] = pitch;
      entity->angles[1] = yaw;
      // Each model gets a fresh random roll every frame, so the beam flickers along its length.
      entity->angles[2] = static_cast<float>(std::rand() % 360);
      VectorMultiplyAdd(origin, BEAM_SEGMENT, distance, origin);
      d -= BEAM_SEGMENT;
    }
  }
}
