#include "tg/imagetools/jp2_encoder.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace tg::imagetools {
namespace {

constexpr OPJ_SIZE_T kEndOfStream = static_cast<OPJ_SIZE_T>(-1);
constexpr float kMinRatio = 1.0f;
constexpr const char* kCommentPrefix = "Created by OpenJPEG ver.";
// The codestream, the last box of the file, ends with its EOC marker.
constexpr uint8_t kEndOfCodestream[2] = {0xFF, 0xD9};

Jp2MemoryStream& State(void* user) { return *static_cast<Jp2MemoryStream*>(user); }

void KeepUserData(void*) {}

// What the library's error handler saw during one encoding; the texts
// themselves are dropped.
struct Jp2Errors {
  std::thread::id caller = std::this_thread::get_id();
  bool reported = false;
};

// Thrown out of the library when an allocation failed inside it. OpenJPEG
// (2.5) goes on after some such failures and then reaches the memory it did
// not get (the tag trees of a precinct), or frees twice a list it has freed
// already when its codec is destroyed. When it reports an error with ENOMEM
// in errno on the thread that called it, control leaves it at once, and the
// codec is abandoned: what it holds is neither used nor freed again.
struct Jp2OutOfMemory {};

void NoteError(const char*, void* user) {
  Jp2Errors& e = *static_cast<Jp2Errors*>(user);
  e.reported = true;
  if (errno == ENOMEM && std::this_thread::get_id() == e.caller) throw Jp2OutOfMemory{};
}

// Owners of the library's objects, destroyed in every case but an abandoned
// codec's.
struct Jp2Objects {
  opj_image_t* image = nullptr;
  opj_codec_t* codec = nullptr;
  opj_stream_t* stream = nullptr;
  ~Jp2Objects() {
    if (stream) opj_stream_destroy(stream);
    if (codec) opj_destroy_codec(codec);
    if (image) opj_image_destroy(image);
  }
};

opj_image_t* OpjGreyImage(const uint8_t* pixels, int width, int height) {
  opj_image_cmptparm_t component;
  std::memset(&component, 0, sizeof component);
  component.dx = component.dy = 1;
  component.w = static_cast<OPJ_UINT32>(width);
  component.h = static_cast<OPJ_UINT32>(height);
  component.prec = 8;
  component.sgnd = 0;
  opj_image_t* image = opj_image_create(1, &component, OPJ_CLRSPC_GRAY);
  if (!image) return nullptr;
  image->x0 = image->y0 = 0;
  image->x1 = component.w;
  image->y1 = component.h;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i) image->comps[0].data[i] = pixels[i];
  return image;
}

opj_stream_t* MemoryStream(Jp2MemoryStream& memory) {
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  if (!stream) return nullptr;
  opj_stream_set_write_function(stream, Jp2_MemWrite);
  opj_stream_set_read_function(stream, Jp2_MemRead);
  opj_stream_set_skip_function(stream, Jp2_MemSkip);
  opj_stream_set_seek_function(stream, Jp2_MemSeek);
  opj_stream_set_user_data(stream, &memory, KeepUserData);
  opj_stream_set_user_data_length(stream, memory.length);
  return stream;
}

// One call into the library: its result, and false too when an allocation
// failed inside it though it answered success (OpenJPEG 2.5 passes over some
// failures in its rate allocation and writes a poorer stream); a failing
// step with a name writes its line.
template <typename Call>
bool Step(Call call, const char* name) {
  errno = 0;
  const bool ok = call() && errno != ENOMEM;
  if (!ok && name) std::fprintf(stderr, "failed to encode image: %s\n", name);
  return ok;
}

bool Encode(Jp2Objects& o, opj_cparameters_t& parameters) {
  return Step([&] { return opj_setup_encoder(o.codec, &parameters, o.image); }, nullptr) &&
         Step([&] { return opj_start_compress(o.codec, o.image, o.stream); }, "opj_start_compress") &&
         Step([&] { return opj_encode(o.codec, o.stream); }, "opj_encode") &&
         Step([&] { return opj_end_compress(o.codec, o.stream); }, "opj_end_compress");
}

bool EndsWhole(const Jp2MemoryStream& m) {
  return m.position >= sizeof kEndOfCodestream && m.position <= m.length &&
         std::memcmp(m.data + m.position - sizeof kEndOfCodestream, kEndOfCodestream, sizeof kEndOfCodestream) == 0;
}

}  // namespace

OPJ_SIZE_T Jp2_MemWrite(void* buffer, OPJ_SIZE_T count, void* user) {
  Jp2MemoryStream& m = State(user);
  if (count > m.length - m.position) return kEndOfStream;
  std::memcpy(m.data + m.position, buffer, count);
  m.position += count;
  return count;
}

OPJ_SIZE_T Jp2_MemRead(void* buffer, OPJ_SIZE_T count, void* user) {
  Jp2MemoryStream& m = State(user);
  if (count > m.length - m.position) count = m.length - m.position;
  if (count == 0) return kEndOfStream;
  std::memcpy(buffer, m.data + m.position, count);
  m.position += count;
  return count;
}

OPJ_OFF_T Jp2_MemSkip(OPJ_OFF_T count, void* user) {
  Jp2MemoryStream& m = State(user);
  if (count < 0) return -1;  // the writer only skips forward
  const OPJ_SIZE_T left = m.length - m.position;
  if (static_cast<OPJ_SIZE_T>(count) > left) count = static_cast<OPJ_OFF_T>(left);
  if (count == 0) return -1;
  m.position += static_cast<OPJ_SIZE_T>(count);
  return count;
}

OPJ_BOOL Jp2_MemSeek(OPJ_OFF_T offset, void* user) {
  Jp2MemoryStream& m = State(user);
  if (offset < 0 || static_cast<OPJ_SIZE_T>(offset) >= m.length) return OPJ_FALSE;
  m.position = static_cast<OPJ_SIZE_T>(offset);
  return OPJ_TRUE;
}

void Jp2_IgnoreMessage(const char*, void*) {}

float Jp2_RoundRatio(float ratio) {
  int k = static_cast<int>(ratio * 1000.0f);
  if (k % 10 != 0) k += 9;
  const int hundredths = k / 10;
  return static_cast<float>(hundredths / 100.0);
}

bool Jp2_EncodeToMemory(const uint8_t* image, int width, int height, float ratio, uint8_t* out, int outSize,
                        int* outLength) {
  if (!(ratio >= kMinRatio)) return false;
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  parameters.tcp_rates[0] = ratio;
  parameters.cp_disto_alloc = 1;
  std::string comment = std::string(kCommentPrefix) + opj_version();
  parameters.cp_comment = comment.data();

  Jp2MemoryStream memory{out, static_cast<OPJ_SIZE_T>(outSize), 0};
  Jp2Errors errors;
  Jp2Objects o;
  bool ok = Step([&] { return (o.image = OpjGreyImage(image, width, height)) != nullptr; }, nullptr) &&
            Step([&] { return (o.codec = opj_create_compress(OPJ_CODEC_JP2)) != nullptr; }, nullptr) &&
            Step([&] { return (o.stream = MemoryStream(memory)) != nullptr; }, nullptr);
  if (ok) {
    opj_set_info_handler(o.codec, Jp2_IgnoreMessage, nullptr);
    opj_set_warning_handler(o.codec, Jp2_IgnoreMessage, nullptr);
    opj_set_error_handler(o.codec, NoteError, &errors);
    try {
      ok = Encode(o, parameters) && !errors.reported && EndsWhole(memory);
    } catch (const Jp2OutOfMemory&) {
      o.codec = nullptr;  // abandoned
      ok = false;
    }
  }
  if (!ok) {
    std::fprintf(stderr, "failed to encode image\n");
    return false;
  }
  *outLength = static_cast<int>(memory.position);
  return true;
}

}  // namespace tg::imagetools
