// The sprite-drawing builtins: draw_self and the draw_sprite family. Each resolves the sprite and the frame
// (a negative subimg takes the calling instance's image index), refuses the sprite kinds its drawing cannot
// handle, and calls one drawing routine of the sprite. They live with the rooms because draw_self draws an
// instance as the room does and the frame rule reads the calling instance.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/error_texts.h"
#include "core/script_errors.h"
#include "gfx/render_state.h"
#include "objects/instance.h"
#include "rooms/room.h"
#include "rooms/rooms.h"
#include "script/binding.h"
#include "sprites/sprites.h"

namespace zt {

// A sprite argument, converted by the sprite rule under the argument's name.
struct SpriteDrawArg {
  // Whatever ValueToSpriteIndex made of the script value; whether such a sprite exists is checked
  // later, in Lookup.
  int32_t index;
};
// Sprite parameters have a type of their own so that this conversion applies to them, while
// int32_t parameters such as subimg keep the plain integer one.
template <>
struct ArgTo<SpriteDrawArg> {
  static SpriteDrawArg Convert(ztval v) { return {ValueToSpriteIndex(v)}; }
};

namespace {

// Blend colour for the builtins that take no colour argument: white leaves the sprite's own
// colours as they are.
constexpr uint32_t kWhite = 0xFFFFFF;

// Gives null when the call has no self object, and both users test for that: Frame and draw_self
// raise an error. The object is wrapped in a value first because the instance test works on script
// values.
CInstance* CallingInstance(Self self) {
  return self.object != nullptr ? ValueAsCInstance(MakeObjectValue(self.object)) : nullptr;
}

// A negative subimg is the calling instance's image index rounded down.
float Frame(Self self, int32_t subimg) {
  // A subimg of zero or more never touches the calling instance, so such calls also work from code
  // that is not running in an instance. The number is not limited to the sprite's frame count
  // here.
  if (subimg >= 0) return static_cast<float>(subimg);
  CInstance* instance = CallingInstance(self);
  // The next line dereferences instance, so this relies on RaiseError not returning.
  if (instance == nullptr) RaiseError("Trying to draw negative subimage index on a non-instance.");
  // Rounds down rather than towards zero: 2.7 gives frame 2, and -0.5 gives -1, so the result may
  // still be negative.
  const float index = std::floor(instance->GetSpriteComponent()->image_index);
  // A NaN or infinite image index survives the floor; it becomes frame 0 so that the drawing
  // routines get a finite frame.
  return std::isfinite(index) ? index : 0.0f;
}

// Never hands back null, which is why the builtins dereference the result directly. Most of them
// call Frame first, so a negative subimg outside an instance is reported before a missing sprite.
CSpriteZT* Lookup(SpriteDrawArg sprite) {
  CSpriteZT* found = FindSprite(sprite.index);
  if (found == nullptr) RaiseError("asset not found");
  return found;
}

// Nine-slice data that is present but disabled does not count; such a sprite is drawn like an
// ordinary one.
bool IsNineSlice(const CSpriteZT* sprite) {
  return sprite->GetNineSlice() != nullptr && sprite->GetNineSlice()->enabled;
}

// Refusals in their order: skeleton, vector, nine-slice; an empty text lets that kind through.
void Refuse(const CSpriteZT* sprite, const char* skeleton, const char* vector, const char* nine_slice) {
  // The first match wins: a vector sprite with nine-slice enabled gets the vector text when there
  // is one, and with an empty vector text it is still tested for nine-slice.
  if (sprite->spriteType == 2 && *skeleton != '\0') RaiseError(skeleton);
  if (sprite->spriteType == 1 && *vector != '\0') RaiseError(vector);
  if (IsNineSlice(sprite) && *nine_slice != '\0') RaiseError(nine_slice);
}

// Script numbers are doubles and the sprite routines take floats, so large values lose precision:
// 16777217 becomes 16777216.
float F(double v) { return static_cast<float>(v); }
uint32_t C(Colour c) { return static_cast<uint32_t>(c.value); }

void draw_self(Self self) {
  CInstance* instance = CallingInstance(self);
  // DrawInstanceSelf needs a real instance, so a struct or an absent self stops here with a type
  // error.
  if (instance == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  DrawInstanceSelf(instance);
}

void draw_sprite(Self self, SpriteDrawArg sprite, int32_t subimg, double x, double y) {
  const float frame = Frame(self, subimg);
  // No Refuse call here or in draw_sprite_ext: every sprite kind goes on to the sprite's own
  // routine.
  Lookup(sprite)->DrawSimple(F(x), F(y), frame);
}

void draw_sprite_ext(Self self, SpriteDrawArg sprite, int32_t subimg, double x, double y, double xscale,
                     double yscale, double rot, Colour col, double alpha) {
  const float frame = Frame(self, subimg);
  Lookup(sprite)->DrawExt(frame, F(x), F(y), F(xscale), F(yscale), F(rot), C(col), F(alpha));
}

// Self is unused: subimg goes to DrawPos exactly as given, without passing through Frame. The
// corners keep their argument order, and alpha comes from the call, not from the draw state.
void draw_sprite_pos(Self, SpriteDrawArg sprite, int32_t subimg, double x1, double y1, double x2, double y2,
                     double x3, double y3, double x4, double y4, double alpha) {
  CSpriteZT* s = Lookup(sprite);
  Refuse(s, "draw_sprite_pos: not supported for skeleton based sprites",
         "draw_sprite_pos: not supported for vector sprites",
         "draw_sprite_pos: not supported for nine-slice enabled sprites");
  s->DrawPos(static_cast<float>(subimg), F(x1), F(y1), F(x2), F(y2), F(x3), F(y3), F(x4), F(y4), kWhite, F(alpha));
}

void draw_sprite_part(Self self, SpriteDrawArg sprite, int32_t subimg, double left, double top, double width,
                      double height, double x, double y) {
  const float frame = Frame(self, subimg);
  CSpriteZT* s = Lookup(sprite);
  Refuse(s, "draw_sprite_part: not supported for skeleton based sprites",
         "draw_sprite_part: not supported for vector sprites",
         "draw_sprite_part: not supported for nine-slice enabled sprites");
  // Same routine as draw_sprite_part_ext, with scale 1, white and the current draw alpha in place
  // of the arguments this form lacks.
  s->DrawPart(frame, F(left), F(top), F(width), F(height), F(x), F(y), 1, 1, kWhite, GetDrawAlpha());
}

void draw_sprite_part_ext(Self self, SpriteDrawArg sprite, int32_t subimg, double left, double top, double width,
                          double height, double x, double y, double xscale, double yscale, Colour col,
                          double alpha) {
  const float frame = Frame(self, subimg);
  CSpriteZT* s = Lookup(sprite);
  Refuse(s, "draw_sprite_part: not supported for skeleton based sprites",
         "draw_sprite_part: not supported for vector sprites",
         "draw_sprite_part_ext: not supported for nine-slice enabled sprites");
  s->DrawPart(frame, F(left), F(top), F(width), F(height), F(x), F(y), F(xscale), F(yscale), C(col), F(alpha));
}

void draw_sprite_general(Self self, SpriteDrawArg sprite, int32_t subimg, double left, double top, double width,
                         double height, double x, double y, double xscale, double yscale, double rot, Colour col1,
                         Colour col2, Colour col3, Colour col4, double alpha) {
  const float frame = Frame(self, subimg);
  CSpriteZT* s = Lookup(sprite);
  Refuse(s, "draw_sprite_general: not supported for skeleton based sprites",
         "draw_sprite_general: not supported for vector sprites",
         "draw_sprite_general: not supported for nine-slice enabled sprites");
  // The region comes first, then position, scale and rotation, then the four colours in argument
  // order. All are plain numbers, so a swapped pair would still compile.
  s->DrawGeneral(frame, F(left), F(top), F(width), F(height), F(x), F(y), F(xscale), F(yscale), F(rot), C(col1),
                 C(col2), C(col3), C(col4), F(alpha));
}

void draw_sprite_stretched(Self self, SpriteDrawArg sprite, int32_t subimg, double x, double y, double width,
                           double height) {
  const float frame = Frame(self, subimg);
  CSpriteZT* s = Lookup(sprite);
  // The empty texts let vector and nine-slice sprites through to DrawStretched; only skeleton
  // sprites are refused.
  Refuse(s, "draw_sprite_stretched: not supported for skeleton based sprites", "", "");
  s->DrawStretched(frame, F(x), F(y), F(width), F(height), kWhite, GetDrawAlpha());
}

void draw_sprite_stretched_ext(Self self, SpriteDrawArg sprite, int32_t subimg, double x, double y, double width,
                               double height, Colour col, double alpha) {
  const float frame = Frame(self, subimg);
  CSpriteZT* s = Lookup(sprite);
  Refuse(s, "draw_sprite_stretched_ext: not supported for skeleton based sprites", "", "");
  s->DrawStretched(frame, F(x), F(y), F(width), F(height), C(col), F(alpha));
}

// Vector sprites have no page entries to repeat: refused like the other kinds tiling cannot draw.
void DrawTiled(Self self, SpriteDrawArg sprite, int32_t subimg, double x, double y, double xscale, double yscale,
               uint32_t colour, float alpha, const std::string& name) {
  // Without a current room the call does nothing, and since this comes before the other checks,
  // even a missing sprite or an unusable subimg raises no error then.
  if (GetCurrentRoom() == nullptr) return;
  const float frame = Frame(self, subimg);
  CSpriteZT* s = Lookup(sprite);
  // The joined strings are temporaries that live until the Refuse call ends, long enough for the
  // error to be raised from them. The name is passed in so that each tiled builtin reports itself.
  Refuse(s, (name + ": not supported for skeleton based sprites").c_str(),
         (name + ": not supported for vector sprites").c_str(),
         (name + ": not supported for nine-slice enabled sprites").c_str());
  s->DrawTiled(frame, F(x), F(y), F(xscale), F(yscale), true, true, colour, alpha);
}

void draw_sprite_tiled(Self self, SpriteDrawArg sprite, int32_t subimg, double x, double y) {
  // The draw alpha is read at the time of the call, so an earlier change of the draw state applies
  // here but not to the _ext form, which uses its own argument.
  DrawTiled(self, sprite, subimg, x, y, 1, 1, kWhite, GetDrawAlpha(), "draw_sprite_tiled");
}

void draw_sprite_tiled_ext(Self self, SpriteDrawArg sprite, int32_t subimg, double x, double y, double xscale,
                           double yscale, Colour col, double alpha) {
  DrawTiled(self, sprite, subimg, x, y, xscale, yscale, C(col), F(alpha), "draw_sprite_tiled_ext");
}

// After the builtin's name come its script argument names, in the order of the C++ parameters with
// self left out. A parameter added or moved in a function has to be changed here as well.
constexpr Builtin kSpriteDrawBuiltins[] = {
    Bind<draw_self, "draw_self">(),
    Bind<draw_sprite_ext, "draw_sprite_ext", "sprite", "subimg", "x", "y", "xscale", "yscale", "rot", "col",
         "alpha">(),
    Bind<draw_sprite, "draw_sprite", "sprite", "subimg", "x", "y">(),
    Bind<draw_sprite_pos, "draw_sprite_pos", "sprite", "subimg", "x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4",
         "alpha">(),
    Bind<draw_sprite_part, "draw_sprite_part", "sprite", "subimg", "left", "top", "width", "height", "x", "y">(),
    Bind<draw_sprite_part_ext, "draw_sprite_part_ext", "sprite", "subimg", "left", "top", "width", "height", "x", "y",
         "xscale", "yscale", "col", "alpha">(),
    Bind<draw_sprite_general, "draw_sprite_general", "sprite", "subimg", "left", "top", "width", "height", "x", "y",
         "xscale", "yscale", "rot", "col1", "col2", "col3", "col4", "alpha">(),
    Bind<draw_sprite_stretched, "draw_sprite_stretched", "sprite", "subimg", "x", "y", "width", "height">(),
    Bind<draw_sprite_stretched_ext, "draw_sprite_stretched_ext", "sprite", "subimg", "x", "y", "width", "height",
         "col", "alpha">(),
    Bind<draw_sprite_tiled, "draw_sprite_tiled", "sprite", "subimg", "x", "y">(),
    Bind<draw_sprite_tiled_ext, "draw_sprite_tiled_ext", "sprite", "subimg", "x", "y", "xscale", "yscale", "col",
         "alpha">(),
};
// Adding or dropping a builtin stops the build until this count is changed too.
static_assert(std::size(kSpriteDrawBuiltins) == 11);

}  // namespace

// A const object at namespace scope is private to its source file by default; extern makes the
// family visible to code that declares it elsewhere.
extern const BuiltinFamily kSpriteDrawFamily = {"SpriteDrawing", FunctionLanguage::Script, nullptr,
                                                kSpriteDrawBuiltins};

}  // namespace zt
