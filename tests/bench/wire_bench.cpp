// The wire encoding: writing and reading back a message the size of one frame's
// entity updates (a time stamp, 64 entity records of bytes, shorts, coordinates
// and angles, and a short text).
#include <benchmark/benchmark.h>

#include "core/msg.h"
#include "core/sizebuf.h"
#include "tests/bench/bench_support.h"

namespace {

// The number of entity records written per message.
constexpr int ENTITIES = 64;

struct bench_entity {
  int number, model, frame, skin, effects;
  float origin[3];
  float angles[3];
};

// Shared by both benchmarks, which fill it once each before timing.
bench_entity entities[ENTITIES];
byte storage[NETWORK_MESSAGE_SIZE];

// Values are fixed by i, e.g. i = 2 gives number 7, frame 14, skin 2, effects 0, origin[0] = -1800
// + 114 * 0.375 = -1757.25 and angles[0] = 74; origins stay between -1800 and -220.125.
void MakeEntities() {
  for (int i = 0; i < ENTITIES; ++i) {
    bench_entity& e = entities[i];
    e.number = 1 + i * 3;
    e.model = i % 40;
    e.frame = (i * 7) % 60;
    e.skin = i % 3;
    e.effects = i % 5 == 0 ? 8 : 0;
    for (int k = 0; k < 3; ++k) {
      e.origin[k] = -1800.0f + static_cast<float>(i * 57 + k * 311) * 0.375f;
      e.angles[k] = static_cast<float>((i * 37 + k * 90) % 360);
    }
  }
}

void WriteUpdates(sizebuf* message) {
  MSG_WriteByte(message, 7);  // time stamp
  MSG_WriteFloat(message, 12.5f);
  for (const bench_entity& e : entities) {
    // 0x80 | 0x0f = 0x8f, then a second byte of bits, 0x2c.
    MSG_WriteByte(message, 0x80 | 0x0f);  // update, with its field bits
    MSG_WriteByte(message, 0x2c);
    MSG_WriteShort(message, e.number);
    MSG_WriteByte(message, e.model);
    MSG_WriteByte(message, e.frame);
    MSG_WriteByte(message, e.skin);
    MSG_WriteByte(message, e.effects);
    for (int k = 0; k < 3; ++k) {
      MSG_WriteCoordinate(message, e.origin[k]);
      MSG_WriteAngle(message, e.angles[k]);
    }
  }
  MSG_WriteByte(message, 8);  // print
  MSG_WriteString(message, "Player picked up the shells\n");
}

// Reads what WriteUpdates wrote; returns a sum so nothing is optimised away.
float ReadUpdates() {
  // Each read must follow WriteUpdates' order and sizes exactly, or the position check below
  // fails.
  MSG_StartReading();
  float sum = static_cast<float>(MSG_ReadByte()) + MSG_ReadFloat();
  for (int i = 0; i < ENTITIES; ++i) {
    sum += static_cast<float>(MSG_ReadByte() + MSG_ReadByte() + MSG_ReadShort() + MSG_ReadByte() +
                              MSG_ReadByte() + MSG_ReadByte() + MSG_ReadByte());
    for (int k = 0; k < 3; ++k) {
      sum += MSG_ReadCoordinate();
      sum += MSG_ReadAngle();
    }
  }
  sum += static_cast<float>(MSG_ReadByte());
  // Only the string's first character goes into the sum.
  sum += static_cast<float>(MSG_ReadString()[0]);
  return sum;
}

void BM_WireWriteEntityUpdates(benchmark::State& state) {
  MakeEntities();
  sizebuf message{};
  message.data = storage;
  message.capacity = NETWORK_MESSAGE_SIZE;
  for (auto _ : state) {
    // Cleared every iteration so each write starts at the buffer's beginning instead of appending
    // to the last one.
    SZ_Clear(&message);
    WriteUpdates(&message);
    benchmark::DoNotOptimize(message.data);
    benchmark::ClobberMemory();
  }
  // Every iteration writes the same bytes, so the final length serves for all.
  state.SetBytesProcessed(state.iterations() * message.length);
  state.counters["message_bytes"] = message.length;
}
KELVO_BENCHMARK(BM_WireWriteEntityUpdates, 1000);

void BM_WireReadEntityUpdates(benchmark::State& state) {
  MakeEntities();
  // The reads take the global network_message, so the message is written into it once, before
  // timing.
  network_message.data = storage;
  network_message.capacity = NETWORK_MESSAGE_SIZE;
  SZ_Clear(&network_message);
  WriteUpdates(&network_message);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadUpdates());
    // A bad read or a stopping point other than the written length means the reads and writes
    // disagree; the loop stops at the first such iteration.
    if (message_bad_read || message_read_position != network_message.length) {
      state.SkipWithError("message not read exactly");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * network_message.length);
}
KELVO_BENCHMARK(BM_WireReadEntityUpdates, 1000);

}  // namespace
