// The enum groups and constant tables every game sees: each member is a global int64 constant and a
// member of the enum object named after its group, both with attribute byte 0.
#include <cstdint>
#include <span>

#include "script/constant_tables.h"

#include "core/boxes.h"
#include "core/script_object.h"
#include "script/registry.h"

namespace zt {

namespace {

// Null stands for the global object, which is how DefineEnumGroup reaches it without fetching it.
// The lookup happens afresh on each definition and the result is dereferenced at once by the
// callers, so the global object has to exist before a constant is defined with a null target.
QXObjectBase* OrGlobal(QXObjectBase* object) { return object != nullptr ? object : GetGlobalObject(); }

}  // namespace

// Boxes the value as an int32, a different kind from the int64 that the enum tables use. The
// parameter is 32 bits wide, so a larger number has to go through DefineInt64Constant or it is
// narrowed at the call, before this code sees it.
void DefineIntConstant(QXObjectBase* object, KeyId key, int32_t value, uint8_t attributes) {
  OrGlobal(object)->DefineOwnValue(key, MakeInt32Value(value), attributes);
}

// DefineEnumGroup sends each table member through here, so even a small value such as
// path_action_stop (0) becomes an int64 rather than an int32 or a real.
void DefineInt64Constant(QXObjectBase* object, KeyId key, int64_t value, uint8_t attributes) {
  OrGlobal(object)->DefineOwnValue(key, MakeInt64Value(value), attributes);
}

// The length travels with the pointer because a string_view need not end in a zero byte. An empty
// view is passed on as length 0 and still defines the key.
void DefineStringConstant(QXObjectBase* object, KeyId key, std::string_view text, uint8_t attributes) {
  OrGlobal(object)->DefineOwnValue(key, MakeStringValueFromView(text.data(), text.size()), attributes);
}

// The value is boxed as a real even when it is whole: 2.0 does not turn into an integer constant
// here.
void DefineRealConstant(QXObjectBase* object, KeyId key, double value, uint8_t attributes) {
  OrGlobal(object)->DefineOwnValue(key, MakeRealValue(value), attributes);
}

// Gets the enum object by the group's name, then walks the members in table order. With
// also_global set, {"seqdir_left", -1} ends up in two places: as the global seqdir_left and as the
// member seqdir_left of ZTSequenceDir, both -1. With it clear, only the enum object gets the
// member. A group without members still has its object fetched and returned.
QXObjectBase* DefineEnumGroup(const EnumGroup& group) {
  QXObjectBase* enum_object = EnsurePrototypeObject(group.name);
  for (const EnumMember& member : group.members) {
    // Interned once, so the global constant and the enum member are defined under the same key.
    const KeyId key = InternName(member.name);
    // The null target becomes the global object in OrGlobal. Globals of all groups share that one
    // object, so a member name must not recur in another group that has also_global set, while
    // members of the enum objects are kept apart by their group.
    if (group.also_global) DefineInt64Constant(nullptr, key, member.value, 0);
    DefineInt64Constant(enum_object, key, member.value, 0);
  }
  // Handed back for a caller that wants to go on working with the group's object; DefineEnumGroups
  // ignores it.
  return enum_object;
}

namespace {

// Path end actions.
constexpr EnumMember kZTPathEndAction[] = {{"path_action_stop", 0}, {"path_action_restart", 1},
    {"path_action_continue", 2}, {"path_action_reverse", 3}};
// Each row joins the name of the enum object, the member array and the also_global flag. The
// string is what scripts see, letter for letter; the identifier of the array has no effect on
// them.
constexpr EnumGroup kPathGroups[] = {
    {"ZTPathEndAction", kZTPathEndAction, true},
};

// Sprite speed units.
constexpr EnumMember kZTSpriteSpeed[] = {{"spritespeed_framespersecond", 0}, {"spritespeed_framespergameframe", 1}};
// A member array takes effect only through a row in a group table like this one, so a new array
// needs a row as well.
constexpr EnumGroup kSpriteSpeedGroups[] = {
    {"ZTSpriteSpeed", kZTSpriteSpeed, true},
};

// Sequences and animation curves.
constexpr EnumMember kZTSequencePlay[] = {{"seqplay_oneshot", 0}, {"seqplay_loop", 1}, {"seqplay_pingpong", 2}};
// The two directions are 1 and -1, so neither is 0 and negating one gives the other.
constexpr EnumMember kZTSequenceDir[] = {{"seqdir_right", 1}, {"seqdir_left", -1}};
// Numbering starts at 1, so 0 is no track type. The spellings color and colour share 4, which
// makes 20 names for the 19 values 1 to 19; a new type must not derive its number from its place
// in the list.
constexpr EnumMember kZTSequenceTrackType[] = {{"seqtracktype_graphic", 1}, {"seqtracktype_audio", 2},
    {"seqtracktype_real", 3}, {"seqtracktype_color", 4}, {"seqtracktype_colour", 4}, {"seqtracktype_bool", 5},
    {"seqtracktype_string", 6}, {"seqtracktype_sequence", 7}, {"seqtracktype_clipmask", 8},
    {"seqtracktype_clipmask_mask", 9}, {"seqtracktype_clipmask_subject", 10}, {"seqtracktype_group", 11},
    {"seqtracktype_empty", 12}, {"seqtracktype_spriteframes", 13}, {"seqtracktype_instance", 14},
    {"seqtracktype_message", 15}, {"seqtracktype_moment", 16}, {"seqtracktype_text", 17},
    {"seqtracktype_particlesystem", 18}, {"seqtracktype_audioeffect", 19}};
// Two separate scales in one group: left, center, right, justify run 0 to 3, and top, middle,
// bottom run 0 to 2. A bare 1 is therefore seqtextkey_center or seqtextkey_middle depending on
// which alignment is being set. The first three of each scale agree with the fa_ constants below.
constexpr EnumMember kZTSequenceTextKey[] = {{"seqtextkey_left", 0}, {"seqtextkey_center", 1},
    {"seqtextkey_right", 2}, {"seqtextkey_justify", 3}, {"seqtextkey_top", 0}, {"seqtextkey_middle", 1},
    {"seqtextkey_bottom", 2}};
constexpr EnumMember kZTAnimCurveType[] = {{"animcurvetype_linear", 0}, {"animcurvetype_catmullrom", 1},
    {"animcurvetype_bezier", 2}};
// The order is the reverse of ZTSequencePlay: here loop is 0 and oneshot is 1, there oneshot is 0
// and loop is 1. The two sets cannot stand in for each other.
constexpr EnumMember kZTSequenceAudioKey[] = {{"seqaudiokey_loop", 0}, {"seqaudiokey_oneshot", 1}};
constexpr EnumMember kZTSequenceInterpolation[] = {{"seqinterpolation_assign", 0}, {"seqinterpolation_lerp", 1}};
// All seven groups set also_global, so their members can be used with or without the group's name
// in front.
constexpr EnumGroup kSequenceGroups[] = {
    {"ZTSequencePlay", kZTSequencePlay, true},
    {"ZTSequenceDir", kZTSequenceDir, true},
    {"ZTSequenceTrackType", kZTSequenceTrackType, true},
    {"ZTSequenceTextKey", kZTSequenceTextKey, true},
    {"ZTAnimCurveType", kZTAnimCurveType, true},
    {"ZTSequenceAudioKey", kZTSequenceAudioKey, true},
    {"ZTSequenceInterpolation", kZTSequenceInterpolation, true},
};

// Particle shapes, systems, emitters and effects.
constexpr EnumMember kZTParticleShape[] = {{"pt_shape_pixel", 0}, {"pt_shape_disk", 1}, {"pt_shape_square", 2},
    {"pt_shape_line", 3}, {"pt_shape_star", 4}, {"pt_shape_circle", 5}, {"pt_shape_ring", 6},
    {"pt_shape_sphere", 7}, {"pt_shape_flare", 8}, {"pt_shape_spark", 9}, {"pt_shape_explosion", 10},
    {"pt_shape_cloud", 11}, {"pt_shape_smoke", 12}, {"pt_shape_snow", 13}};
// The word linear carries different numbers in this file: ps_distr_linear is 0, but
// ps_force_linear is 1.
constexpr EnumMember kZTParticleSystemDistribution[] = {{"ps_distr_linear", 0}, {"ps_distr_gaussian", 1},
    {"ps_distr_invgaussian", 2}};
// These numbers are independent of the pt_shape_ ones above. The two line shapes happen to agree
// on 3, but 1 is an ellipse here and a disk there, and 2 is a diamond here and a square there.
constexpr EnumMember kZTParticleSystemShape[] = {{"ps_shape_rectangle", 0}, {"ps_shape_ellipse", 1},
    {"ps_shape_diamond", 2}, {"ps_shape_line", 3}};
constexpr EnumMember kZTParticleSystemForce[] = {{"ps_force_constant", 0}, {"ps_force_linear", 1},
    {"ps_force_quadratic", 2}};
// Vertical comes first with 0, horizontal is 1.
constexpr EnumMember kZTParticleSystemDeflect[] = {{"ps_deflect_vertical", 0}, {"ps_deflect_horizontal", 1}};
// ps_change_all is 0 and not the combination of the other two, so these are choices and not bits:
// shape (1) or-ed with motion (2) gives 3, which is no member.
constexpr EnumMember kZTParticleSystemChange[] = {{"ps_change_all", 0}, {"ps_change_shape", 1},
    {"ps_change_motion", 2}};
constexpr EnumMember kZTParticleEmitterMode[] = {{"ps_mode_stream", 0}, {"ps_mode_burst", 1}};
// Several effects share a word with a particle shape but not its number: ef_star is 6 and
// pt_shape_star 4, ef_ring is 1 and pt_shape_ring 6, ef_snow is 11 and pt_shape_snow 13. An effect
// code cannot be used as a shape code.
constexpr EnumMember kZTParticleEffect[] = {{"ef_explosion", 0}, {"ef_ring", 1}, {"ef_ellipse", 2},
    {"ef_firework", 3}, {"ef_smoke", 4}, {"ef_smokeup", 5}, {"ef_star", 6}, {"ef_spark", 7}, {"ef_flare", 8},
    {"ef_cloud", 9}, {"ef_rain", 10}, {"ef_snow", 11}};
// The ps_ names are spread over six of these groups and all become globals side by side, so a new
// ps_ name has to differ from those in the other five, not just from its own group's.
constexpr EnumGroup kParticleGroups[] = {
    {"ZTParticleShape", kZTParticleShape, true},
    {"ZTParticleSystemDistribution", kZTParticleSystemDistribution, true},
    {"ZTParticleSystemShape", kZTParticleSystemShape, true},
    {"ZTParticleSystemForce", kZTParticleSystemForce, true},
    {"ZTParticleSystemDeflect", kZTParticleSystemDeflect, true},
    {"ZTParticleSystemChange", kZTParticleSystemChange, true},
    {"ZTParticleEmitterMode", kZTParticleEmitterMode, true},
    {"ZTParticleEffect", kZTParticleEffect, true},
};

// Display, input, drawing, audio, network, extension, surface, texture-group, nine-slice, in-app
// purchase, sprite-loading and audio-effect groups. The audio effect and LFO types are members only.
constexpr EnumMember kZTDisplayOrientation[] = {{"display_landscape", 0}, {"display_portrait", 1},
    {"display_landscape_flipped", 2}, {"display_portrait_flipped", 3}};
// Buttons and axes share one number range without overlap. The buttons take 32769 to 32784, the
// axes in the next table take 32785 to 32798, and the buttons go on from gp_home at 32799 to
// 32810. Code that tests for a button by range has to leave out that middle stretch. The paddles
// list right before left (32804, 32805), while the shoulder buttons and sticks list left before
// right.
constexpr EnumMember kZTGamepadButton[] = {{"gp_face1", 32769}, {"gp_face2", 32770}, {"gp_face3", 32771},
    {"gp_face4", 32772}, {"gp_shoulderl", 32773}, {"gp_shoulderr", 32774}, {"gp_shoulderlb", 32775},
    {"gp_shoulderrb", 32776}, {"gp_select", 32777}, {"gp_start", 32778}, {"gp_stickl", 32779}, {"gp_stickr", 32780},
    {"gp_padu", 32781}, {"gp_padd", 32782}, {"gp_padl", 32783}, {"gp_padr", 32784}, {"gp_home", 32799},
    {"gp_extra1", 32800}, {"gp_extra2", 32801}, {"gp_extra3", 32802}, {"gp_extra4", 32803}, {"gp_paddler", 32804},
    {"gp_paddlel", 32805}, {"gp_paddlerb", 32806}, {"gp_paddlelb", 32807}, {"gp_touchpadbutton", 32808},
    {"gp_extra5", 32809}, {"gp_extra6", 32810}};
// Fills the gap in the button numbers exactly: 4 stick axes, 3 of acceleration, 3 of angular
// velocity and 4 of orientation make the 14 values 32785 to 32798. There is no room for another
// axis before gp_home (32799).
constexpr EnumMember kZTGamepadAxis[] = {{"gp_axislh", 32785}, {"gp_axislv", 32786}, {"gp_axisrh", 32787},
    {"gp_axisrv", 32788}, {"gp_axis_acceleration_x", 32789}, {"gp_axis_acceleration_y", 32790},
    {"gp_axis_acceleration_z", 32791}, {"gp_axis_angular_velocity_x", 32792}, {"gp_axis_angular_velocity_y", 32793},
    {"gp_axis_angular_velocity_z", 32794}, {"gp_axis_orientation_x", 32795}, {"gp_axis_orientation_y", 32796},
    {"gp_axis_orientation_z", 32797}, {"gp_axis_orientation_w", 32798}};
// Numbered apart from the mouse sub-events in the event table: mb_left is 1, but ev_left_button is
// 0, and mb_none is 0 where ev_no_button is 3. Passing one for the other picks a different button.
constexpr EnumMember kZTMouseButton[] = {{"mb_any", -1}, {"mb_none", 0}, {"mb_left", 1}, {"mb_right", 2},
    {"mb_middle", 3}};
// Apart from vk_nokey (0) and vk_anykey (1), which are no single key, the values are the Windows
// virtual-key codes. vk_enter and vk_return are both 13. The left and right modifiers alternate
// from 160 (lshift 160, rshift 161, lcontrol 162, rcontrol 163) and differ from the sideless
// vk_shift (16), vk_control (17) and vk_alt (18).
constexpr EnumMember kZTVKey[] = {{"vk_nokey", 0}, {"vk_anykey", 1}, {"vk_enter", 13}, {"vk_return", 13},
    {"vk_shift", 16}, {"vk_control", 17}, {"vk_alt", 18}, {"vk_escape", 27}, {"vk_space", 32}, {"vk_backspace", 8},
    {"vk_tab", 9}, {"vk_pause", 19}, {"vk_printscreen", 44}, {"vk_left", 37}, {"vk_right", 39}, {"vk_up", 38},
    {"vk_down", 40}, {"vk_home", 36}, {"vk_end", 35}, {"vk_delete", 46}, {"vk_insert", 45}, {"vk_pageup", 33},
    {"vk_pagedown", 34}, {"vk_f1", 112}, {"vk_f2", 113}, {"vk_f3", 114}, {"vk_f4", 115}, {"vk_f5", 116},
    {"vk_f6", 117}, {"vk_f7", 118}, {"vk_f8", 119}, {"vk_f9", 120}, {"vk_f10", 121}, {"vk_f11", 122},
    {"vk_f12", 123}, {"vk_numpad0", 96}, {"vk_numpad1", 97}, {"vk_numpad2", 98}, {"vk_numpad3", 99},
    {"vk_numpad4", 100}, {"vk_numpad5", 101}, {"vk_numpad6", 102}, {"vk_numpad7", 103}, {"vk_numpad8", 104},
    {"vk_numpad9", 105}, {"vk_divide", 111}, {"vk_multiply", 106}, {"vk_subtract", 109}, {"vk_add", 107},
    {"vk_decimal", 110}, {"vk_lshift", 160}, {"vk_lcontrol", 162}, {"vk_lalt", 164}, {"vk_rshift", 161},
    {"vk_rcontrol", 163}, {"vk_ralt", 165}};
// Starts at 1, so a zero is no primitive type.
constexpr EnumMember kZTPrimitve[] = {{"pr_pointlist", 1}, {"pr_linelist", 2}, {"pr_linestrip", 3},
    {"pr_trianglelist", 4}, {"pr_trianglestrip", 5}, {"pr_trianglefan", 6}};
// Three numberings live in this group: whole modes (bm_normal to bm_reverse_subtract, with
// bm_complex at -1), blend factors (bm_zero to bm_src_alpha_sat) and equations (bm_eq_). A number
// means something only with its kind: 1 is bm_add, bm_zero and bm_eq_add. Modes and equations of
// the same word may differ too: bm_max is 2 but bm_eq_max is 5, bm_subtract is 3 but
// bm_eq_subtract is 2, while bm_min and bm_eq_min are both 4.
constexpr EnumMember kZTBlendMode[] = {{"bm_complex", -1}, {"bm_normal", 0}, {"bm_add", 1}, {"bm_max", 2},
    {"bm_subtract", 3}, {"bm_min", 4}, {"bm_reverse_subtract", 5}, {"bm_zero", 1}, {"bm_one", 2},
    {"bm_src_color", 3}, {"bm_inv_src_color", 4}, {"bm_src_colour", 3}, {"bm_inv_src_colour", 4},
    {"bm_src_alpha", 5}, {"bm_inv_src_alpha", 6}, {"bm_dest_alpha", 7}, {"bm_inv_dest_alpha", 8},
    {"bm_dest_color", 9}, {"bm_inv_dest_color", 10}, {"bm_dest_colour", 9}, {"bm_inv_dest_colour", 10},
    {"bm_src_alpha_sat", 11}, {"bm_eq_add", 1}, {"bm_eq_subtract", 2}, {"bm_eq_reverse_subtract", 3},
    {"bm_eq_min", 4}, {"bm_eq_max", 5}};
constexpr EnumMember kZTTextureFilter[] = {{"tf_point", 0}, {"tf_linear", 1}, {"tf_anisotropic", 2}};
// Colours are packed with red in the low byte, then green, then blue: c_red is 255 (0x0000FF),
// c_lime is 65280 (0x00FF00) and c_blue is 16711680 (0xFF0000). So c_orange, 4235519 or 0x40A0FF,
// is red 255, green 160, blue 64, the reverse of the usual RRGGBB notation. The byte above blue is
// zero in every entry. c_green is the half-strength 0x008000, and c_silver equals c_ltgray.
constexpr EnumMember kZTColor[] = {{"c_aqua", 16776960}, {"c_black", 0}, {"c_blue", 16711680},
    {"c_dkgray", 4210752}, {"c_dkgrey", 4210752}, {"c_fuchsia", 16711935}, {"c_gray", 8421504}, {"c_grey", 8421504},
    {"c_green", 32768}, {"c_lime", 65280}, {"c_ltgray", 12632256}, {"c_ltgrey", 12632256}, {"c_maroon", 128},
    {"c_navy", 8388608}, {"c_olive", 32896}, {"c_purple", 8388736}, {"c_red", 255}, {"c_silver", 12632256},
    {"c_teal", 8421376}, {"c_white", 16777215}, {"c_yellow", 65535}, {"c_orange", 4235519}};
constexpr EnumMember kZTMip[] = {{"mip_off", 0}, {"mip_on", 1}, {"mip_markedonly", 2}};
// The rows are grouped by curve, not by number: the scaled variants have 7 and 8, after the six
// other curves, so inverse_distance_scaled (7) is listed before linear_distance (3). The linear
// curve has no scaled variant.
constexpr EnumMember kZTAudioFalloff[] = {{"audio_falloff_none", 0}, {"audio_falloff_inverse_distance", 1},
    {"audio_falloff_inverse_distance_clamped", 2}, {"audio_falloff_inverse_distance_scaled", 7},
    {"audio_falloff_linear_distance", 3}, {"audio_falloff_linear_distance_clamped", 4},
    {"audio_falloff_exponent_distance", 5}, {"audio_falloff_exponent_distance_clamped", 6},
    {"audio_falloff_exponent_distance_scaled", 8}};
constexpr EnumMember kZTAudioBufferType[] = {{"audio_mono", 0}, {"audio_stereo", 1}, {"audio_3d", 2}};
// Shares 0 to 2 with the vertical set below: fa_center and fa_middle are both 1, so swapping the
// two arguments of a call goes unnoticed by value.
constexpr EnumMember kZTFontHAlign[] = {{"fa_left", 0}, {"fa_center", 1}, {"fa_right", 2}};
constexpr EnumMember kZTFontVAlign[] = {{"fa_top", 0}, {"fa_middle", 1}, {"fa_bottom", 2}};
// Apart from cr_default (0) the values are negative, and they have holes: -5, -13 to -18 and -20
// have no name. A loop or table over the range from 0 to -22 must allow for them.
constexpr EnumMember kZTCursor[] = {{"cr_default", 0}, {"cr_none", -1}, {"cr_arrow", -2}, {"cr_cross", -3},
    {"cr_beam", -4}, {"cr_size_nesw", -6}, {"cr_size_ns", -7}, {"cr_size_nwse", -8}, {"cr_size_we", -9},
    {"cr_uparrow", -10}, {"cr_hourglass", -11}, {"cr_drag", -12}, {"cr_appstart", -19}, {"cr_handpoint", -21},
    {"cr_size_all", -22}};
// Values 10 and 11 have no name, so the run goes from vertex_usage_binormal (9) to
// vertex_usage_fog (12). colour and color share 2, and textcoord and texcoord share 4.
constexpr EnumMember kZTVertexFormatUsage[] = {{"vertex_usage_position", 1}, {"vertex_usage_colour", 2},
    {"vertex_usage_color", 2}, {"vertex_usage_normal", 3}, {"vertex_usage_textcoord", 4},
    {"vertex_usage_texcoord", 4}, {"vertex_usage_blendweight", 5}, {"vertex_usage_blendindices", 6},
    {"vertex_usage_psize", 7}, {"vertex_usage_tangent", 8}, {"vertex_usage_binormal", 9}, {"vertex_usage_fog", 12},
    {"vertex_usage_depth", 13}, {"vertex_usage_sample", 14}};
// For the float types the value equals the number of floats, from 1 to 4. That stops there: 5 is
// the colour type under two spellings, and 6 is ubyte4.
constexpr EnumMember kZTVertexFormatType[] = {{"vertex_type_float1", 1}, {"vertex_type_float2", 2},
    {"vertex_type_float3", 3}, {"vertex_type_float4", 4}, {"vertex_type_colour", 5}, {"vertex_type_color", 5},
    {"vertex_type_ubyte4", 6}};
constexpr EnumMember kZTMatrixType[] = {{"matrix_view", 0}, {"matrix_projection", 1}, {"matrix_world", 2}};
// Each value is 1 plus a sum of less (1), equal (2) and greater (4): lessequal is 1 + 1 + 2 = 4,
// notequal is 1 + 1 + 4 = 6, and always is 1 + 7 = 8. Zero is no comparison.
constexpr EnumMember kZTCmpFunc[] = {{"cmpfunc_never", 1}, {"cmpfunc_less", 2}, {"cmpfunc_equal", 3},
    {"cmpfunc_lessequal", 4}, {"cmpfunc_greater", 5}, {"cmpfunc_notequal", 6}, {"cmpfunc_greaterequal", 7},
    {"cmpfunc_always", 8}};
// The wrap pair has 4 and 5 and the plain incr and decr pair 7 and 8, with invert between them at
// 6; the two pairs are distinct operations.
constexpr EnumMember kZTStencilOp[] = {{"stencilop_keep", 1}, {"stencilop_zero", 2}, {"stencilop_replace", 3},
    {"stencilop_incr_wrap", 4}, {"stencilop_decr_wrap", 5}, {"stencilop_invert", 6}, {"stencilop_incr", 7},
    {"stencilop_decr", 8}};
constexpr EnumMember kZTCullType[] = {{"cull_noculling", 0}, {"cull_clockwise", 1}, {"cull_counterclockwise", 2}};
constexpr EnumMember kZTLightType[] = {{"lighttype_dir", 0}, {"lighttype_point", 1}};
// These are option codes and not bits. Switching a feature on and off takes two codes, such as
// reliable UDP with 2 and 3 or multicast with 6 and 7, and or-ing 1 with 2 would give 3, the code
// that disables reliable UDP.
constexpr EnumMember kZTNetworkConfigType[] = {{"network_config_connect_timeout", 0},
    {"network_config_use_non_blocking_socket", 1}, {"network_config_enable_reliable_udp", 2},
    {"network_config_disable_reliable_udp", 3}, {"network_config_avoid_time_wait", 4},
    {"network_config_websocket_protocol", 5}, {"network_config_enable_multicast", 6},
    {"network_config_disable_multicast", 7}, {"network_config_message_size_limit", 8}};
// nonblocking and active are two names for 2, so they cannot be told apart by value.
constexpr EnumMember kZTNetworkConnectType[] = {{"network_connect_none", 0}, {"network_connect_blocking", 1},
    {"network_connect_nonblocking", 2}, {"network_connect_active", 2}, {"network_connect_passive", 3}};
// Begins at 1, unlike the socket types below, where 0 is network_socket_tcp.
constexpr EnumMember kZTNetworkSendType[] = {{"network_send_binary", 1}, {"network_send_text", 2}};
constexpr EnumMember kZTNetworkSocketType[] = {{"network_socket_tcp", 0}, {"network_socket_udp", 1},
    {"network_socket_bluetooth", 2}, {"network_socket_tcp_psn", 3}, {"network_socket_udp_psn", 4},
    {"network_socket_udp_switch", 5}, {"network_socket_ws", 6}, {"network_socket_wss", 7}};
constexpr EnumMember kZTNetworkType[] = {{"network_type_connect", 1}, {"network_type_disconnect", 2},
    {"network_type_data", 3}, {"network_type_non_blocking_connect", 4}, {"network_type_up", 5},
    {"network_type_up_failed", 6}, {"network_type_down", 7}};
// The codes fall in two blocks, from 1000 and from 2000, and the first has holes at 1003 and 1005.
// The two connect_ codes are the ones in the 2000 block.
constexpr EnumMember kZTNetworkRollback[] = {{"rollback_connected_to_peer", 1000},
    {"rollback_synchronizing_with_peer", 1001}, {"rollback_synchronized_with_peer", 1002},
    {"rollback_disconnected_from_peer", 1004}, {"rollback_game_interrupted", 1006}, {"rollback_game_resumed", 1007},
    {"rollback_game_full", 1008}, {"rollback_game_info", 1009}, {"rollback_connection_rejected", 1010},
    {"rollback_protocol_rejected", 1011}, {"rollback_end_game", 1012}, {"rollback_chat_message", 1013},
    {"rollback_player_prefs", 1014}, {"rollback_high_latency", 1015}, {"rollback_connect_info", 2000},
    {"rollback_connect_error", 2001}};
constexpr EnumMember kZTExternalCallType[] = {{"dll_cdecl", 0}, {"dll_stdcall", 1}};
constexpr EnumMember kZTExternalArgumentType[] = {{"ty_real", 0}, {"ty_string", 1}};
// Starts at 6 and skips 7 and 8. The number says nothing of the size of a pixel: the one-channel
// r8unorm (12) lies above the four-channel rgba4unorm (11).
constexpr EnumMember kZTSurfaceFormatType[] = {{"surface_rgba8unorm", 6}, {"surface_r16float", 9},
    {"surface_r32float", 10}, {"surface_rgba4unorm", 11}, {"surface_r8unorm", 12}, {"surface_rg8unorm", 13},
    {"surface_rgba16float", 14}, {"surface_rgba32float", 15}};
constexpr EnumMember kZTTextureGroupStatus[] = {{"texturegroup_status_unloaded", 0},
    {"texturegroup_status_loading", 1}, {"texturegroup_status_loaded", 2}, {"texturegroup_status_fetched", 3}};
// Two sets use 0 to 4: the parts of the sprite (left to centre) and the ways to fill a part
// (stretch to hide). So 4 is nineslice_centre as well as nineslice_hide.
constexpr EnumMember kZTNineSlice[] = {{"nineslice_left", 0}, {"nineslice_top", 1}, {"nineslice_right", 2},
    {"nineslice_bottom", 3}, {"nineslice_centre", 4}, {"nineslice_center", 4}, {"nineslice_stretch", 0},
    {"nineslice_repeat", 1}, {"nineslice_mirror", 2}, {"nineslice_blank", 3}, {"nineslice_hide", 4}};
// Four kinds of code share this group: events (iap_ev_), the result of loading the store, the
// store's status (iap_status_) and the state of a purchase. Zero belongs to each of them:
// iap_ev_storeload, iap_storeload_ok, iap_status_loading and iap_purchased. Similar names differ
// in value: iap_status_available is 1 but iap_available is -1, and iap_status_unavailable is -1
// but iap_unavailable is -2.
constexpr EnumMember kZTIAP[] = {{"iap_ev_storeload", 0}, {"iap_ev_product", 1}, {"iap_ev_purchase", 2},
    {"iap_ev_consume", 3}, {"iap_ev_restore", 4}, {"iap_storeload_ok", 0}, {"iap_storeload_failed", -1},
    {"iap_status_uninitialised", -2}, {"iap_status_unavailable", -1}, {"iap_status_loading", 0},
    {"iap_status_available", 1}, {"iap_status_processing", 2}, {"iap_status_restoring", 3}, {"iap_failed", -3},
    {"iap_unavailable", -2}, {"iap_available", -1}, {"iap_purchased", 0}, {"iap_canceled", 1}, {"iap_refunded", 2}};
// Every code is below zero, -1 to -6, so none can be mistaken for a non-negative number.
constexpr EnumMember kZTSpriteAddExtError[] = {{"sprite_add_ext_error_unknown", -1},
    {"sprite_add_ext_error_cancelled", -2}, {"sprite_add_ext_error_spritenotfound", -3},
    {"sprite_add_ext_error_loadfailed", -4}, {"sprite_add_ext_error_decompressfailed", -5},
    {"sprite_add_ext_error_setupfailed", -6}};
// Short names such as Delay and Gain stay off the global object, since the row for this array has
// also_global false. Scripts reach them through AudioEffectType, and a global of the same name is
// not touched.
constexpr EnumMember kAudioEffectType[] = {{"Bitcrusher", 0}, {"Delay", 1}, {"Gain", 2}, {"HPF2", 3}, {"LPF2", 4},
    {"Reverb1", 5}, {"Tremolo", 6}, {"PeakEQ", 7}, {"HiShelf", 8}, {"LoShelf", 9}, {"EQ", 10}, {"Compressor", 11}};
constexpr EnumMember kAudioLFOType[] = {{"InvSawtooth", 0}, {"Sawtooth", 1}, {"Sine", 2}, {"Square", 3},
    {"Triangle", 4}};
// The last two rows are the only ones in this file with also_global false. Setting it there would
// put plain words such as Sine, Square and EQ on the global object.
constexpr EnumGroup kCoreGroups[] = {
    {"ZTDisplayOrientation", kZTDisplayOrientation, true},
    {"ZTGamepadButton", kZTGamepadButton, true},
    {"ZTGamepadAxis", kZTGamepadAxis, true},
    {"ZTMouseButton", kZTMouseButton, true},
    {"ZTVKey", kZTVKey, true},
    {"ZTPrimitve", kZTPrimitve, true},
    {"ZTBlendMode", kZTBlendMode, true},
    {"ZTTextureFilter", kZTTextureFilter, true},
    {"ZTColor", kZTColor, true},
    {"ZTMip", kZTMip, true},
    {"ZTAudioFalloff", kZTAudioFalloff, true},
    {"ZTAudioBufferType", kZTAudioBufferType, true},
    {"ZTFontHAlign", kZTFontHAlign, true},
    {"ZTFontVAlign", kZTFontVAlign, true},
    {"ZTCursor", kZTCursor, true},
    {"ZTVertexFormatUsage", kZTVertexFormatUsage, true},
    {"ZTVertexFormatType", kZTVertexFormatType, true},
    {"ZTMatrixType", kZTMatrixType, true},
    {"ZTCmpFunc", kZTCmpFunc, true},
    {"ZTStencilOp", kZTStencilOp, true},
    {"ZTCullType", kZTCullType, true},
    {"ZTLightType", kZTLightType, true},
    {"ZTNetworkConfigType", kZTNetworkConfigType, true},
    {"ZTNetworkConnectType", kZTNetworkConnectType, true},
    {"ZTNetworkSendType", kZTNetworkSendType, true},
    {"ZTNetworkSocketType", kZTNetworkSocketType, true},
    {"ZTNetworkType", kZTNetworkType, true},
    {"ZTNetworkRollback", kZTNetworkRollback, true},
    {"ZTExternalCallType", kZTExternalCallType, true},
    {"ZTExternalArgumentType", kZTExternalArgumentType, true},
    {"ZTSurfaceFormatType", kZTSurfaceFormatType, true},
    {"ZTTextureGroupStatus", kZTTextureGroupStatus, true},
    {"ZTNineSlice", kZTNineSlice, true},
    {"ZTIAP", kZTIAP, true},
    {"ZTSpriteAddExtError", kZTSpriteAddExtError, true},
    {"AudioEffectType", kAudioEffectType, false},
    {"AudioLFOType", kAudioLFOType, false},
};

// The large constant tables: event kinds and sub-events, OS, browser, asset, device, buffer, time and
// layer element codes.
constexpr EnumMember kZTEvent[] = {{"ev_create", 0}, {"ev_destroy", 1}, {"ev_step", 3}, {"ev_alarm", 2},
    {"ev_keyboard", 5}, {"ev_mouse", 6}, {"ev_collision", 4}, {"ev_other", 7}, {"ev_draw", 8}, {"ev_keypress", 9},
    {"ev_keyrelease", 10}, {"ev_trigger", 11}, {"ev_cleanup", 12}, {"ev_gesture", 13}, {"ev_pre_create", 14},
    {"ev_left_button", 0}, {"ev_right_button", 1}, {"ev_middle_button", 2}, {"ev_no_button", 3},
    {"ev_left_press", 4}, {"ev_right_press", 5}, {"ev_middle_press", 6}, {"ev_left_release", 7},
    {"ev_right_release", 8}, {"ev_middle_release", 9}, {"ev_mouse_enter", 10}, {"ev_mouse_leave", 11},
    {"ev_global_press", 12}, {"ev_global_release", 13}, {"ev_joystick1_left", 16}, {"ev_joystick1_right", 17},
    {"ev_joystick1_up", 18}, {"ev_joystick1_down", 19}, {"ev_joystick1_button1", 21}, {"ev_joystick1_button2", 22},
    {"ev_joystick1_button3", 23}, {"ev_joystick1_button4", 24}, {"ev_joystick1_button5", 25},
    {"ev_joystick1_button6", 26}, {"ev_joystick1_button7", 27}, {"ev_joystick1_button8", 28},
    {"ev_joystick2_left", 31}, {"ev_joystick2_right", 32}, {"ev_joystick2_up", 33}, {"ev_joystick2_down", 34},
    {"ev_joystick2_button1", 36}, {"ev_joystick2_button2", 37}, {"ev_joystick2_button3", 38},
    {"ev_joystick2_button4", 39}, {"ev_joystick2_button5", 40}, {"ev_joystick2_button6", 41},
    {"ev_joystick2_button7", 42}, {"ev_joystick2_button8", 43}, {"ev_global_left_button", 50},
    {"ev_global_right_button", 51}, {"ev_global_middle_button", 52}, {"ev_global_left_press", 53},
    {"ev_global_right_press", 54}, {"ev_global_middle_press", 55}, {"ev_global_left_release", 56},
    {"ev_global_right_release", 57}, {"ev_global_middle_release", 58}, {"ev_mouse_wheel_up", 60},
    {"ev_mouse_wheel_down", 61}, {"ev_outside", 0}, {"ev_boundary", 1}, {"ev_game_start", 2}, {"ev_game_end", 3},
    {"ev_room_start", 4}, {"ev_room_end", 5}, {"ev_no_more_lives", 6}, {"ev_animation_end", 7},
    {"ev_end_of_path", 8}, {"ev_no_more_health", 9}, {"ev_user0", 10}, {"ev_user1", 11}, {"ev_user2", 12},
    {"ev_user3", 13}, {"ev_user4", 14}, {"ev_user5", 15}, {"ev_user6", 16}, {"ev_user7", 17}, {"ev_user8", 18},
    {"ev_user9", 19}, {"ev_user10", 20}, {"ev_user11", 21}, {"ev_user12", 22}, {"ev_user13", 23}, {"ev_user14", 24},
    {"ev_user15", 25}, {"ev_close_button", 30}, {"ev_outside_view0", 40}, {"ev_outside_view1", 41},
    {"ev_outside_view2", 42}, {"ev_outside_view3", 43}, {"ev_outside_view4", 44}, {"ev_outside_view5", 45},
    {"ev_outside_view6", 46}, {"ev_outside_view7", 47}, {"ev_boundary_view0", 50}, {"ev_boundary_view1", 51},
    {"ev_boundary_view2", 52}, {"ev_boundary_view3", 53}, {"ev_boundary_view4", 54}, {"ev_boundary_view5", 55},
    {"ev_boundary_view6", 56}, {"ev_boundary_view7", 57}, {"ev_animation_update", 58}, {"ev_animation_event", 59},
    {"ev_web_image_load", 60}, {"ev_web_sound_load", 61}, {"ev_web_async", 62}, {"ev_dialog_async", 63},
    {"ev_web_iap", 66}, {"ev_web_cloud", 67}, {"ev_web_networking", 68}, {"ev_web_steam", 69}, {"ev_social", 70},
    {"ev_push_notification", 71}, {"ev_async_save_load", 72}, {"ev_audio_recording", 73}, {"ev_audio_playback", 74},
    {"ev_system_event", 75}, {"ev_broadcast_message", 76}, {"ev_step_normal", 0}, {"ev_step_begin", 1},
    {"ev_step_end", 2}, {"ev_gui", 64}, {"ev_draw_normal", 0}, {"ev_draw_begin", 72}, {"ev_draw_end", 73},
    {"ev_gui_begin", 74}, {"ev_gui_end", 75}, {"ev_draw_pre", 76}, {"ev_draw_post", 77}, {"ev_gesture_tap", 0},
    {"ev_gesture_double_tap", 1}, {"ev_gesture_drag_start", 2}, {"ev_gesture_dragging", 3},
    {"ev_gesture_drag_end", 4}, {"ev_gesture_flick", 5}, {"ev_gesture_pinch_start", 6}, {"ev_gesture_pinch_in", 7},
    {"ev_gesture_pinch_out", 8}, {"ev_gesture_pinch_end", 9}, {"ev_gesture_rotate_start", 10},
    {"ev_gesture_rotating", 11}, {"ev_gesture_rotate_end", 12}, {"ev_global_gesture_tap", 64},
    {"ev_global_gesture_double_tap", 65}, {"ev_global_gesture_drag_start", 66}, {"ev_global_gesture_dragging", 67},
    {"ev_global_gesture_drag_end", 68}, {"ev_global_gesture_flick", 69}, {"ev_global_gesture_pinch_start", 70},
    {"ev_global_gesture_pinch_in", 71}, {"ev_global_gesture_pinch_out", 72}, {"ev_global_gesture_pinch_end", 73},
    {"ev_global_gesture_rotate_start", 74}, {"ev_global_gesture_rotating", 75}, {"ev_global_gesture_rotate_end", 76}};
// Second names for sub-events of ZTEvent: ev_async_web and ev_web_async are both 62,
// ev_async_dialog and ev_dialog_async both 63. A changed number has to change in both tables. The
// exception is ev_async_audio_playback_ended (80), which has no counterpart there.
// ev_async_save_load (72) is a member of ZTEvent alone, despite its prefix.
constexpr EnumMember kZTEventAsync[] = {{"ev_async_audio_playback", 74}, {"ev_async_audio_playback_ended", 80},
    {"ev_async_audio_recording", 73}, {"ev_async_dialog", 63}, {"ev_async_push_notification", 71},
    {"ev_async_social", 70}, {"ev_async_system_event", 75}, {"ev_async_web", 62}, {"ev_async_web_cloud", 67},
    {"ev_async_web_iap", 66}, {"ev_async_web_image_load", 60}, {"ev_async_web_networking", 68},
    {"ev_async_web_steam", 69}};
// Each os_llvm_ value is 65536 plus the value of the plain name: os_llvm_android is 65536 + 4 =
// 65540, so masking with 0xFFFF gives back os_android. Some values have two names, such as 0
// (os_win32, os_windows) and 23 (os_gdk, os_xboxseriesxs), and 19 has none.
constexpr EnumMember kZTOSType[] = {{"os_unknown", -1}, {"os_win32", 0}, {"os_windows", 0}, {"os_macosx", 1},
    {"os_psp", 2}, {"os_ios", 3}, {"os_android", 4}, {"os_symbian", 5}, {"os_linux", 6}, {"os_winphone", 7},
    {"os_tizen", 8}, {"os_win8native", 9}, {"os_wiiu", 10}, {"os_3ds", 11}, {"os_psvita", 12}, {"os_bb10", 13},
    {"os_ps4", 14}, {"os_xboxone", 15}, {"os_ps3", 16}, {"os_xbox360", 17}, {"os_uwp", 18}, {"os_tvos", 20},
    {"os_switch", 21}, {"os_ps5", 22}, {"os_gdk", 23}, {"os_xboxseriesxs", 23}, {"os_lumplay", 24},
    {"os_nimbrow", 24}, {"os_switch2", 25}, {"os_llvm_win32", 65536}, {"os_llvm_macosx", 65537},
    {"os_llvm_psp", 65538}, {"os_llvm_ios", 65539}, {"os_llvm_android", 65540}, {"os_llvm_symbian", 65541},
    {"os_llvm_linux", 65542}, {"os_llvm_winphone", 65543}};
// A test for nonzero is not a test for permission, since the refusal that should not be asked
// again is -1. Only os_permission_granted is above zero.
constexpr EnumMember kZTOSPermission[] = {{"os_permission_denied_dont_request", -1}, {"os_permission_denied", 0},
    {"os_permission_granted", 1}};
// -1 means the game is not in a browser at all, while 0 is a browser that was not recognised.
constexpr EnumMember kZTBrowserType[] = {{"browser_not_a_browser", -1}, {"browser_unknown", 0}, {"browser_ie", 1},
    {"browser_firefox", 2}, {"browser_chrome", 3}, {"browser_safari", 4}, {"browser_safari_mobile", 5},
    {"browser_corva", 6}, {"browser_android_default", 7}, {"browser_windows_store", 8}, {"browser_tizen", 9},
    {"browser_ie_mobile", 10}, {"browser_edge", 11}};
// asset_tiles stands between room (3) and path (5) in the list but has the value 9; the value 4
// has no name.
constexpr EnumMember kZTAssetType[] = {{"asset_unknown", -1}, {"asset_object", 0}, {"asset_sprite", 1},
    {"asset_sound", 2}, {"asset_room", 3}, {"asset_tiles", 9}, {"asset_path", 5}, {"asset_script", 6},
    {"asset_font", 7}, {"asset_timeline", 8}, {"asset_shader", 10}, {"asset_sequence", 11},
    {"asset_animationcurve", 12}, {"asset_particlesystem", 13}};
// device_tablet and device_ios_ipad are both 2, so the value alone does not tell them apart.
// device_emulator (256) is a single bit above all the other values.
constexpr EnumMember kZTDevice[] = {{"device_ios_unknown", -1}, {"device_ios_iphone", 0},
    {"device_ios_iphone_retina", 1}, {"device_ios_ipad", 2}, {"device_ios_ipad_retina", 3},
    {"device_ios_iphone5", 4}, {"device_ios_iphone6", 5}, {"device_ios_iphone6plus", 6}, {"device_ios_iphone6s", 7},
    {"device_ios_iphone6splus", 8}, {"device_emulator", 256}, {"device_tablet", 2}};
// Buffer kinds and the data types below share the buffer_ prefix but not a scale: 1 is buffer_grow
// here and buffer_u8 there.
constexpr EnumMember kZTBufferType[] = {{"buffer_fixed", 0}, {"buffer_grow", 1}, {"buffer_wrap", 2},
    {"buffer_fast", 3}, {"buffer_vbuffer", 4}};
// The code is not a size and does not follow one: buffer_u64 is 12, after buffer_string (11), and
// buffer_f16 is 7, after the 32-bit integers. Zero is no data type.
constexpr EnumMember kZTBufferDataType[] = {{"buffer_u8", 1}, {"buffer_s8", 2}, {"buffer_u16", 3},
    {"buffer_s16", 4}, {"buffer_u32", 5}, {"buffer_s32", 6}, {"buffer_f16", 7}, {"buffer_f32", 8},
    {"buffer_f64", 9}, {"buffer_bool", 10}, {"buffer_string", 11}, {"buffer_u64", 12}, {"buffer_text", 13}};
constexpr EnumMember kZTBufferSeek[] = {{"buffer_seek_start", 0}, {"buffer_seek_relative", 1},
    {"buffer_seek_end", 2}};
// -3 has no name; invalid_type is -4.
constexpr EnumMember kZTBufferError[] = {{"buffer_error_general", -1}, {"buffer_error_out_of_space", -2},
    {"buffer_error_invalid_type", -4}};
constexpr EnumMember kZTTimezone[] = {{"timezone_local", 0}, {"timezone_utc", 1}};
constexpr EnumMember kZTGameSpeed[] = {{"gamespeed_fps", 0}, {"gamespeed_microseconds", 1}};
constexpr EnumMember kZTTimeStep[] = {{"tm_sleep", 0}, {"tm_countvsyncs", 1}, {"tm_systemtiming", 2},
    {"tm_countvsyncs_winalt", 3}};
// Three kinds have tile in their name and must be told apart: oldtilemap is 3, tilemap is 5 and a
// single tile is 7.
constexpr EnumMember kZTLayerElementType[] = {{"layerelementtype_undefined", 0}, {"layerelementtype_background", 1},
    {"layerelementtype_instance", 2}, {"layerelementtype_oldtilemap", 3}, {"layerelementtype_sprite", 4},
    {"layerelementtype_tilemap", 5}, {"layerelementtype_particlesystem", 6}, {"layerelementtype_tile", 7},
    {"layerelementtype_sequence", 8}, {"layerelementtype_text", 9}};
// ZTEvent and ZTEventAsync both put their ev_ names on the global object, which works because no
// name is in both, even where the numbers are the same.
constexpr EnumGroup kConstantTables[] = {
    {"ZTEvent", kZTEvent, true},
    {"ZTEventAsync", kZTEventAsync, true},
    {"ZTOSType", kZTOSType, true},
    {"ZTOSPermission", kZTOSPermission, true},
    {"ZTBrowserType", kZTBrowserType, true},
    {"ZTAssetType", kZTAssetType, true},
    {"ZTDevice", kZTDevice, true},
    {"ZTBufferType", kZTBufferType, true},
    {"ZTBufferDataType", kZTBufferDataType, true},
    {"ZTBufferSeek", kZTBufferSeek, true},
    {"ZTBufferError", kZTBufferError, true},
    {"ZTTimezone", kZTTimezone, true},
    {"ZTGameSpeed", kZTGameSpeed, true},
    {"ZTTimeStep", kZTTimeStep, true},
    {"ZTLayerElementType", kZTLayerElementType, true},
};

// The span takes its length from the array passed in, so a row added to a group table is picked up
// without a count to update. Groups are defined in table order.
void DefineEnumGroups(std::span<const EnumGroup> groups) {
  for (const EnumGroup& group : groups) DefineEnumGroup(group);
}

}  // namespace

// The entry points from here on differ only in the table they pass. No global name occurs in the
// tables of two of them, so they do not depend on one another's order, but each needs the global
// object to exist.
void RegisterPathEnumGroup() { DefineEnumGroups(kPathGroups); }
void RegisterSpriteSpeedEnumGroup() { DefineEnumGroups(kSpriteSpeedGroups); }
void RegisterSequenceEnumGroups() { DefineEnumGroups(kSequenceGroups); }
void RegisterParticleEnumGroups() { DefineEnumGroups(kParticleGroups); }
// The widest of the entry points, and the only one that also defines groups whose members stay off
// the global object.
void RegisterCoreEnumGroups() { DefineEnumGroups(kCoreGroups); }
// Covers the event, OS, browser, asset, device, buffer, time and layer tables only; the other
// groups are defined by the functions above, and calling this one does not bring them in.
void register_builtin_constants() { DefineEnumGroups(kConstantTables); }

}  // namespace zt
