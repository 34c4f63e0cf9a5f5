// The built-ins that act on the world and the server: bounds and models, traces,
// sounds and effects, precaching, prints and command text to clients, light
// styles, monster stepping, aiming, the message writers, static entities and
// sounds, and spawn parameters.
#pragma once

constexpr int PF_CHECK_PVS_BUFFER = 1024;  // the check client's visibility row

void PF_set_origin();
void PF_set_model();
void PF_set_size();
void PF_sound();
void PF_trace_line();
void PF_check_client();
void PF_precache_sound();
void PF_precache_model();
void PF_stuff_command();
void PF_broadcast_print();
void PF_client_print();
void PF_walk_move();
void PF_drop_to_floor();
void PF_light_style();
void PF_check_bottom();
void PF_point_contents();
void PF_aim();
void PF_particle();
void PF_write_byte();
void PF_write_char();
void PF_write_short();
void PF_write_long();
void PF_write_coord();
void PF_write_angle();
void PF_write_string();
void PF_write_entity();
void PF_make_static();
void PF_center_print();
void PF_ambient_sound();
void PF_set_spawn_parms();
