// The client's records and fixed arrays.
#include "client/client.h"

client_state cl;
// A client until start-up finds "-dedicated".
client_session CL_StartSession() {
  // Value-initialised, so every field starts at zero before state is set.
  client_session session{};
  session.state = CONNECTION_DISCONNECTED;
  return session;
}
client_session cl_session = CL_StartSession();

// Fixed pools sized by the header's limits, zero-initialised as namespace-scope objects.
render_entity client_entities[MAX_CLIENT_ENTITIES];
render_entity client_static_entities[MAX_STATIC_ENTITIES];
render_entity client_temp_entities[MAX_TEMP_ENTITIES];
int32_t client_temp_entity_count;
dynamic_light client_dynamic_lights[MAX_DYNAMIC_LIGHTS];
light_style client_light_styles[MAX_LIGHTSTYLES];
efrag client_efrag_pool[MAX_EFRAGS];
render_entity* client_visible_entities[MAX_VISIBLE_ENTITIES];
int32_t client_visible_entity_count;
