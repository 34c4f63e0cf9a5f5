// The server-to-client protocol: message codes, the bits of the entity update, the
// client data and the sound message, the temporary-entity types and the sizes of
// the carriers. The server writes these and the client reads them; both include
// this header, so the two sides cannot drift apart.
#pragma once

constexpr int PROTOCOL_VERSION = 15;

constexpr int MAX_MSGLEN = 8000;    // a reliable message (client message buffer)
constexpr int MAX_DATAGRAM = 1024;  // an unreliable datagram
// The level's signon buffer. It is copied whole into a client's reliable message
// at "prespawn" together with the two-byte sign-on step, so it holds at most what
// that message leaves room for.
constexpr int SIGNON_SIZE = MAX_MSGLEN - 2;

// Room reserved in a datagram before each entity update: the largest update is a
// two-byte flag word, a short number, five bytes of model/frame/colormap/skin/
// effects and three coordinates and three angles, 18 bytes in all.
constexpr int MAX_ENTITY_UPDATE = 18;
// Sounds and particles are dropped once the server datagram holds more than this.
constexpr int DATAGRAM_SOUND_LIMIT = MAX_DATAGRAM - 16;

// The view height the client assumes when the client data carries none.
constexpr int DEFAULT_VIEWHEIGHT = 22;

// Message codes.
constexpr int svc_bad = 0;
constexpr int svc_nop = 1;
constexpr int svc_disconnect = 2;
constexpr int svc_updatestat = 3;
constexpr int svc_version = 4;
constexpr int svc_setview = 5;
constexpr int svc_sound = 6;
constexpr int svc_time = 7;
constexpr int svc_print = 8;
constexpr int svc_stufftext = 9;
constexpr int svc_setangle = 10;
constexpr int svc_serverinfo = 11;
constexpr int svc_lightstyle = 12;
constexpr int svc_updatename = 13;
constexpr int svc_updatefrags = 14;
constexpr int svc_clientdata = 15;
constexpr int svc_stopsound = 16;
constexpr int svc_updatecolors = 17;
constexpr int svc_particle = 18;
constexpr int svc_damage = 19;
constexpr int svc_spawnstatic = 20;
constexpr int svc_spawnbinary = 21;  // obsolete: never sent, rejected
constexpr int svc_spawnbaseline = 22;
constexpr int svc_temp_entity = 23;
constexpr int svc_setpause = 24;
constexpr int svc_signonnum = 25;
constexpr int svc_centerprint = 26;
constexpr int svc_killedmonster = 27;
constexpr int svc_foundsecret = 28;
constexpr int svc_spawnstaticsound = 29;
constexpr int svc_intermission = 30;
constexpr int svc_finale = 31;
constexpr int svc_cdtrack = 32;
constexpr int svc_sellscreen = 33;
constexpr int svc_cutscene = 34;
constexpr int SVC_COUNT = 35;

// Trace names of the codes, indexed by code.
extern const char* const svc_names[SVC_COUNT];

// Entity fast update: a first byte with bit 0x80 set, its low bits the flag word's.
constexpr int U_MOREBITS = 0x0001;  // a second flag byte follows
constexpr int U_ORIGIN1 = 0x0002;
constexpr int U_ORIGIN2 = 0x0004;
constexpr int U_ORIGIN3 = 0x0008;
constexpr int U_ANGLE2 = 0x0010;  // yaw
constexpr int U_NOLERP = 0x0020;  // step movement: not interpolated
constexpr int U_FRAME = 0x0040;
constexpr int U_SIGNAL = 0x0080;  // marks the byte as an entity update
constexpr int U_ANGLE1 = 0x0100;  // pitch
constexpr int U_ANGLE3 = 0x0200;  // roll
constexpr int U_MODEL = 0x0400;
constexpr int U_COLORMAP = 0x0800;
constexpr int U_SKIN = 0x1000;
constexpr int U_EFFECTS = 0x2000;
constexpr int U_LONGENTITY = 0x4000;  // the edict number is a short

// Client data bits.
constexpr int SU_VIEWHEIGHT = 0x0001;
constexpr int SU_IDEALPITCH = 0x0002;
constexpr int SU_PUNCH1 = 0x0004;     // then 0x0008, 0x0010 for y and z
constexpr int SU_VELOCITY1 = 0x0020;  // then 0x0040, 0x0080
constexpr int SU_ITEMS = 0x0200;      // always
constexpr int SU_ONGROUND = 0x0400;
constexpr int SU_INWATER = 0x0800;
constexpr int SU_WEAPONFRAME = 0x1000;
constexpr int SU_ARMOR = 0x2000;
constexpr int SU_WEAPON = 0x4000;  // always

// Sound field mask.
constexpr int SND_VOLUME = 1;
constexpr int SND_ATTENUATION = 2;
constexpr int DEFAULT_SOUND_PACKET_VOLUME = 255;
constexpr float DEFAULT_SOUND_PACKET_ATTENUATION = 1.0f;

// Temporary entities.
constexpr int TE_SMALL_IMPACT = 0;
constexpr int TE_LARGE_IMPACT = 1;
constexpr int TE_SILENT_IMPACT = 2;
constexpr int TE_BLAST = 3;
constexpr int TE_BLOB_BLAST = 4;
constexpr int TE_BOLT_BEAM = 5;
constexpr int TE_BOLT2_BEAM = 6;
constexpr int TE_WIZARD_HIT = 7;
constexpr int TE_KNIGHT_HIT = 8;
constexpr int TE_BOLT3_BEAM = 9;
constexpr int TE_LAVA_SPLASH = 10;
constexpr int TE_TELEPORT_SPLASH = 11;
constexpr int TE_COLOUR_BLAST = 12;
constexpr int TE_MODEL_BEAM = 13;
constexpr int TE_LAST = TE_MODEL_BEAM;

// Statistics the server sends at "spawn" (svc_updatestat indexes 0-31).
constexpr int MAX_CL_STATS = 32;
constexpr int STAT_HEALTH = 0;
constexpr int STAT_WEAPON = 2;
constexpr int STAT_AMMO = 3;
constexpr int STAT_ARMOR = 4;
constexpr int STAT_WEAPONFRAME = 5;
constexpr int STAT_SHELLS = 6;
constexpr int STAT_NAILS = 7;
constexpr int STAT_ROCKETS = 8;
constexpr int STAT_CELLS = 9;
constexpr int STAT_ACTIVEWEAPON = 10;
constexpr int STAT_TOTALSECRETS = 11;
constexpr int STAT_TOTALMONSTERS = 12;
constexpr int STAT_SECRETS = 13;
constexpr int STAT_MONSTERS = 14;

// Bits of the entity field effects that the server reads (the client knows them all).
constexpr int EF_MUZZLEFLASH = 0x2;

// Sign-on steps the server sends (the client reaches 4 on its first entity update).
constexpr int SIGNONS = 4;

// Message destinations of the game program's write built-ins.
constexpr int MSG_BROADCAST = 0;  // the server datagram
constexpr int MSG_ONE = 1;        // the reliable message of message_entity's client
constexpr int MSG_ALL = 2;        // the reliable datagram
constexpr int MSG_INIT = 3;       // the signon buffer

// The banner of the server information.
constexpr float SERVER_VERSION = 1.09f;
