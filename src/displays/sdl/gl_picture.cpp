/*
 * Draws the 320 x 200 picture with a shader that does the palette lookup and the scaling on the
 * GPU. Make looks up the OpenGL functions, then Build links the program and sets up four textures
 * that stay bound to their own units. After that the uploads change only texture contents, and
 * Draw fits the picture to the drawable, renews the taps if its size changed and draws one quad.
 * Pixels and palette have no defined contents until first uploaded, so both uploads must come
 * before the first useful Draw.
 */
#include "displays/sdl/gl_picture.h"

// The declarations only type the pointers below: nothing is linked, every function is looked up.
#define GL_GLEXT_PROTOTYPES
#include <SDL_opengl.h>

#include <string>

#include "adapter/monitor_fit.h"

// One list serves twice: it declares the pointers in GlFunctions and looks them up in Make. A
// function added here is therefore also required, since Make gives up if a single name is not
// found.
#define VGA_GL_ENTRY_POINTS(F)                                                                                     \
  F(glGetError) F(glCreateShader) F(glShaderSource) F(glCompileShader) F(glGetShaderiv) F(glDeleteShader)         \
  F(glCreateProgram) F(glAttachShader) F(glBindAttribLocation) F(glLinkProgram) F(glGetProgramiv)                 \
  F(glDeleteProgram) F(glUseProgram) F(glGetUniformLocation) F(glUniform1i) F(glUniform2f) F(glGenTextures)       \
  F(glDeleteTextures) F(glActiveTexture) F(glBindTexture) F(glTexParameteri) F(glTexImage2D) F(glTexSubImage2D)   \
  F(glPixelStorei) F(glViewport) F(glClearColor) F(glClear) F(glVertexAttribPointer)                              \
  F(glEnableVertexAttribArray) F(glDrawArrays)

// The OpenGL functions the picture uses, by their names, from the context's library.
struct GlFunctions {
#define VGA_GL_POINTER(name) decltype(&::name) name = nullptr;
  VGA_GL_ENTRY_POINTS(VGA_GL_POINTER)
#undef VGA_GL_POINTER
};

namespace {

// Each value is both an index into textures_ and the number of the texture unit, so the order must
// match the sampler names in Build.
enum Texture { kPixels, kPalette, kColumnTaps, kRowTaps };

// A quad over the viewport, which is the picture's rectangle.
constexpr float kQuad[] = {-1, -1, 1, -1, -1, 1, 1, 1};

constexpr const char* kVertexShader = R"(#version 120
attribute vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";

// Each fragment reads its column's and row's taps, looks up the two by two source pixels they
// name (nearest, at texel centres) in the palette, and blends the colours in 8-bit steps as the
// CPU scaler does: columns first, then rows, each truncated to whole levels. The arithmetic is
// on whole numbers below 2^24, exact in single precision, so the window gets the CPU's pixels.
constexpr const char* kFragmentShader = R"(#version 120
uniform sampler2D pixels;      // 320 x 200 palette indices
uniform sampler2D palette;     // 256 x 1 colours
uniform sampler2D columnTaps;  // one a texel, 1024 a row
uniform sampler2D rowTaps;
uniform vec2 tapRows;          // how many rows the two taps textures have
uniform vec2 corner;           // the picture's top left corner in window coordinates

float Level(float unit) { return floor(unit * 255.0 + 0.5); }

// The first source pixel and the next one's weight (0-255) of destination pixel d.
vec2 Tap(sampler2D taps, float rows, float d) {
  float row = floor(d / 1024.0);
  vec4 texel = texture2D(taps, vec2(d - 1024.0 * row + 0.5, row + 0.5) / vec2(1024.0, rows));
  return vec2(Level(texel.r) + 256.0 * Level(texel.g), Level(texel.b));
}

vec3 Colour(float column, float row) {
  float index = Level(texture2D(pixels, vec2(column + 0.5, row + 0.5) / vec2(320.0, 200.0)).r);
  vec3 colour = texture2D(palette, vec2((index + 0.5) / 256.0, 0.5)).rgb;
  return vec3(Level(colour.r), Level(colour.g), Level(colour.b));
}

vec3 Blend(vec3 a, vec3 b, float weight) { return floor((a * (256.0 - weight) + b * weight) / 256.0); }

void main() {
  vec2 at = floor(vec2(gl_FragCoord.x - corner.x, corner.y - gl_FragCoord.y));
  vec2 column = Tap(columnTaps, tapRows.x, at.x);
  vec2 row = Tap(rowTaps, tapRows.y, at.y);
  float right = min(column.x + 1.0, 319.0), below = min(row.x + 1.0, 199.0);
  vec3 upper = Blend(Colour(column.x, row.x), Colour(right, row.x), column.y);
  vec3 lower = Blend(Colour(column.x, below), Colour(right, below), column.y);
  gl_FragColor = vec4(Blend(upper, lower, row.y) / 255.0, 1.0);
}
)";

// Returns 0 on failure, which OpenGL never uses as the name of a shader, and leaves no shader
// behind.
unsigned Compile(const GlFunctions& gl, GLenum kind, const char* source) {
  const GLuint shader = gl.glCreateShader(kind);
  gl.glShaderSource(shader, 1, &source, nullptr);
  gl.glCompileShader(shader);
  GLint compiled = GL_FALSE;
  gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_TRUE) return shader;
  gl.glDeleteShader(shader);
  return 0;
}

// The program of the two shaders, the quad's corners its attribute 0; 0 if it does not link.
unsigned Link(const GlFunctions& gl) {
  const GLuint vertex = Compile(gl, GL_VERTEX_SHADER, kVertexShader);
  const GLuint fragment = Compile(gl, GL_FRAGMENT_SHADER, kFragmentShader);
  GLuint program = 0;
  if (vertex != 0 && fragment != 0) {
    program = gl.glCreateProgram();
    gl.glAttachShader(program, vertex);
    gl.glAttachShader(program, fragment);
    // A binding takes effect only at the next link, so it must come before glLinkProgram. Build
    // feeds the quad to this same attribute 0.
    gl.glBindAttribLocation(program, 0, "position");
    gl.glLinkProgram(program);
  }
  if (vertex != 0) gl.glDeleteShader(vertex);  // freed with the program it is attached to
  if (fragment != 0) gl.glDeleteShader(fragment);
  GLint linked = GL_FALSE;
  if (program != 0) gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // A program of 0 means that a shader did not compile; it is passed on as the same failure as a
  // failed link.
  if (linked == GL_TRUE || program == 0) return program;
  gl.glDeleteProgram(program);
  return 0;
}

// Rounds up, so that a partly filled row counts: 1024 taps need 1 row, 1025 need 2.
int TapRows(size_t taps) { return static_cast<int>((taps + kTapsPerRow - 1) / kTapsPerRow); }

}  // namespace

std::vector<uint8_t> TapTexels(const std::vector<Tap>& taps) {
  // The vector starts as zeros, which supplies the padding of the last row and the unused alpha
  // bytes.
  std::vector<uint8_t> texels(static_cast<size_t>(4) * kTapsPerRow * TapRows(taps.size()));
  for (size_t d = 0; d < taps.size(); ++d) {
    // A source pixel can lie beyond 255, so it takes two bytes: first 300 with weight 128 becomes
    // 44, 1, 128, and the shader puts it together again as 44 + 256 * 1.
    texels[4 * d] = static_cast<uint8_t>(taps[d].first & 0xFF);
    texels[4 * d + 1] = static_cast<uint8_t>(taps[d].first >> 8);
    texels[4 * d + 2] = static_cast<uint8_t>(taps[d].weight);
  }
  return texels;
}

GlPicture::GlPicture(std::unique_ptr<const GlFunctions> gl, Filter filter) : gl_(std::move(gl)), filter_(filter) {}

std::unique_ptr<GlPicture> GlPicture::Make(void* (*getProcAddress)(const char*), Filter filter) {
  auto gl = std::make_unique<GlFunctions>();
  bool complete = true;
#define VGA_GL_RESOLVE(name)                                                     \
  gl->name = reinterpret_cast<decltype(gl->name)>(getProcAddress(#name));        \
  complete = complete && gl->name != nullptr;
  VGA_GL_ENTRY_POINTS(VGA_GL_RESOLVE)
#undef VGA_GL_RESOLVE
  if (!complete) return nullptr;
  std::unique_ptr<GlPicture> picture(new GlPicture(std::move(gl), filter));
  // If Build fails, the destructor clears up whatever it had made, while the context is still
  // current.
  if (!picture->Build()) return nullptr;
  return picture;
}

GlPicture::~GlPicture() {
  // Texture names still 0, after a Build that stopped early, are ignored by glDeleteTextures.
  gl_->glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
  if (program_ != 0) gl_->glDeleteProgram(program_);
}

// The program in use and the four textures bound to units 0-3 for the context's lifetime:
// nothing else draws in it.
bool GlPicture::Build() {
  const GlFunctions& gl = *gl_;
  program_ = Link(gl);
  if (program_ == 0) return false;
  // The glUniform calls here and in Draw set values in the program in use, so this must come
  // before them.
  gl.glUseProgram(program_);
  uniformCorner_ = gl.glGetUniformLocation(program_, "corner");
  uniformTapRows_ = gl.glGetUniformLocation(program_, "tapRows");

  gl.glGenTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
  const char* samplers[] = {"pixels", "palette", "columnTaps", "rowTaps"};
  for (int unit = 0; unit < static_cast<int>(textures_.size()); ++unit) {
    // Binding applies to the active unit. As the textures stay bound, an upload later needs only
    // to select its unit.
    gl.glActiveTexture(GL_TEXTURE0 + unit);
    gl.glBindTexture(GL_TEXTURE_2D, textures_[unit]);
    // Nearest is required, not a matter of taste: a blend of two palette indices would name an
    // unrelated colour, and a blend of two taps a wrong source pixel. The default minifying filter
    // would also expect mipmaps, which are not made here.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glUniform1i(gl.glGetUniformLocation(program_, samplers[unit]), unit);
  }
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.glActiveTexture(GL_TEXTURE0 + kPixels);
  // Only reserves the storage. A luminance texel reads back with its value in red, where the
  // shader looks for the index.
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, kScreenWidth, kScreenHeight, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                  nullptr);
  gl.glActiveTexture(GL_TEXTURE0 + kPalette);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // No buffer object is bound, so OpenGL keeps this pointer and reads the corners at each draw;
  // kQuad must stay in place for as long as the picture is drawn.
  gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kQuad);
  gl.glEnableVertexAttribArray(0);
  gl.glClearColor(0, 0, 0, 1);
  // An error stays recorded until it is asked for, so this one check covers the calls above,
  // including the texture allocations.
  return gl.glGetError() == GL_NO_ERROR;
}

void GlPicture::UploadRows(const uint8_t* pixels, int first, int end) {
  // An empty span is normal, as when only the palette changed.
  if (end <= first) return;
  gl_->glActiveTexture(GL_TEXTURE0 + kPixels);
  // Row 0 of the picture goes to row 0 of the texture, so the texture is stored top row first and
  // the shader turns its coordinates to match.
  gl_->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, kScreenWidth, end - first, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                       pixels + first * kScreenWidth);
}

void GlPicture::UploadPalette(const std::array<Rgb8, 256>& palette) {
  uint8_t texels[4 * 256];
  for (size_t i = 0; i < palette.size(); ++i) {
    texels[4 * i] = palette[i].red;
    texels[4 * i + 1] = palette[i].green;
    texels[4 * i + 2] = palette[i].blue;
    texels[4 * i + 3] = 255;
  }
  gl_->glActiveTexture(GL_TEXTURE0 + kPalette);
  gl_->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels);
}

void GlPicture::UploadTaps(unsigned unit, const std::vector<Tap>& taps) {
  const std::vector<uint8_t> texels = TapTexels(taps);
  gl_->glActiveTexture(GL_TEXTURE0 + unit);
  // The whole image is specified anew because its number of rows depends on the picture's size.
  // OpenGL has copied the texels when the call returns, so the local vector may go.
  gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTapsPerRow, TapRows(taps.size()), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    texels.data());
}

void GlPicture::Draw(int width, int height) {
  const GlFunctions& gl = *gl_;
  gl.glViewport(0, 0, width, height);
  // The clear is not limited by the viewport: it blackens the whole drawable, including the
  // borders the quad does not cover.
  gl.glClear(GL_COLOR_BUFFER_BIT);
  const Rect rect = FitFourByThree(width, height);
  // With no room for a picture, the cleared drawable is all that is shown.
  if (rect.Empty()) return;
  // The taps are the CPU scaler's own, made again only when the picture's size changes.
  if (rect.width != tapsWidth_ || rect.height != tapsHeight_) {
    // Taps count from the picture's own corner, so a picture that only moves within the drawable
    // keeps them.
    const ScalePlan plan = MakeScalePlan(filter_, rect);
    UploadTaps(kColumnTaps, plan.columns);
    UploadTaps(kRowTaps, plan.rows);
    // The shader divides by these row counts to find a tap, so they must change together with the
    // textures: 1440 columns take 2 rows.
    gl.glUniform2f(uniformTapRows_, static_cast<float>(TapRows(plan.columns.size())),
                   static_cast<float>(TapRows(plan.rows.size())));
    tapsWidth_ = rect.width;
    tapsHeight_ = rect.height;
  }
  // Window coordinates run upwards in OpenGL, while rect counts from the top. With height 1000 and
  // rect.y 125 the corner is at 875; the picture's top row has its centre at 874.5, and 875 -
  // 874.5 rounds down to row 0.
  gl.glUniform2f(uniformCorner_, static_cast<float>(rect.x), static_cast<float>(height - rect.y));
  // The viewport is placed by its lower left corner, hence the height of the picture is subtracted
  // too.
  gl.glViewport(rect.x, height - rect.y - rect.height, rect.width, rect.height);
  gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
