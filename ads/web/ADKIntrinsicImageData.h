// The SDK's built-in toolbar and close images: PNG files in Base64 (made
// by a small script; white arrows, a white cross on a dark disc).
#pragma once

namespace cb::detail {

// Adjacent string literals are joined at compile time, so splitting a Base64 run across lines adds
// no characters to it. Being inline constexpr in a header, each constant is one definition shared
// by every file that includes it.
inline constexpr const char* kBack27 =
    "iVBORw0KGgoAAAANSUhEUgAAABsAAAAbCAYAAACN1PRVAAAAaklEQVR42mP4//8/A70ww6hlo5YNS8vsgdif1pbJA/H6/xBQTyvL+IG4/z8qoLpl/"
    "FBD3//HBFS1LB6I7//HDahiGSjyz/8nDCi2rP4/8WBo+YzucTYgqZHu+WxASpABKRtH67NRy4agZQDl0MoyCXKQUgAAAABJRU5ErkJggg==";
// The pieces of this constant are concatenated exactly as written, including the pieces that end
// in "/", so the text is one continuous Base64 run with no separators or line breaks.
inline constexpr const char* kBack54 =
    "iVBORw0KGgoAAAANSUhEUgAAADYAAAA2CAYAAACMRWrdAAAAwElEQVR42u3YYQ2DMBTE8TqYBKQgYRKQggQkIAUJk4CESTja7MsIWxhkCbzj/"
    "5IT8Euaa/"
    "uSpOSYBAwYMGDAgAEDBgwYsPOkdoNVOYNeYwEroF7zCQ275bQ5Ty0nLKz5AgoLu+eMWp8wsPqtGOQA+1QMoWGlGDrtn1PC2pViCAdrfiyGMLBSDA/"
    "9dw6FVRubDhhHkfKg7q95QVs/qewfwfbfFvuPpv1qwHqZY79+s1+YsrsHBgwYMGDAgAEDBmxPJgt2KGoSwBOqAAAAAElFTkSuQmCC";
// Each constant is a pointer to a static, null-terminated literal. It lives for the whole program,
// so it can be handed to a decoder without being copied or freed.
inline constexpr const char* kForward27 =
    "iVBORw0KGgoAAAANSUhEUgAAABsAAAAbCAYAAACN1PRVAAAAZElEQVR42mP4//8/A70ww6hlo5YNGcv8gdieXpbV/4eA9UAsTy/"
    "LYKAfiPnpZRkIvIeK89PDMhi4D8Tx9LIMBs4Tm4ioYRkM1A8bn9ElzuiWGumSz+hSgtC1bBytz0YtG6aWAQDPu8oyb5fiuwAAAABJRU5ErkJggg==";
inline constexpr const char* kForward54 =
    "iVBORw0KGgoAAAANSUhEUgAAADYAAAA2CAYAAACMRWrdAAAAuUlEQVR42u3YQQ3DMBBEUTMohEIJhEIwlEIIhEAphEIIhEDYOAdLvlZyHevrrzQAnh"
    "RN1psiIhGThAkTJkyYMGHChAkT9lsWKuyaT8mTCKuzzQTsCbvmKHmXPGiwFpiJsDp7yYsIi6ZgFiJseMGMhtVZ/"
    "10wd8HaBsXB2oLJRFidb8+CmQkWPVc0YX6Klgez7nE/"
    "aNxKhVuCcc8W3EMTeRrAHXOQ5zfswdTbvTBhwoQJEyZMmDBhs+QEKL8oat4nE38AAAAASUVORK5CYII=";
// This literal is split into more pieces than the others. The split does not change the text,
// which is still concatenated with nothing between the pieces.
inline constexpr const char* kClose25 =
    "iVBORw0KGgoAAAANSUhEUgAAABkAAAAZCAYAAADE6YVjAAABAklEQVR42r1W2xGEIAykE0uwBEqwhJRCKZZiCZZACZaQYxVuMjkE7/"
    "SSmf0wxGxePJy7IMw8JEwJQQDfg7sryQklrNwWrNMvzn1CLF62beNlWTiE8Aa+oRcCe/"
    "9N9MdfMTIRMdRnwDrshNBlAkTbcq4B+y5RLtFh0Ym+"
    "lZUQXyOJOoNxHLsZYR12lYxitUyorSQojZ3nuUoAfRkMSSR6RJJk1WVSNf4gKgS1HoqyrXKj7dGcRaqJzvQSYrwHl3fuPvetksix7hEA8JdlcvmIaD"
    "ZYE/UIVLnDJRLVTNZD8gjJE5mY9OT/02WyT8x2vMnZZXYKm9wnZjej2R1v9lp5+t31ApTRvhkAFWUXAAAAAElFTkSuQmCC";
// This is the longest literal here. Its many pieces are joined at compile time, so nothing is
// assembled at run time.
inline constexpr const char* kClose50 =
    "iVBORw0KGgoAAAANSUhEUgAAADIAAAAyCAYAAAAeP4ixAAACBUlEQVR42u2ai42DMAxAuwEjZARGYISOkBEYgREYgREYoSMwAiNkBF98SqQEnJAfvZ"
    "5VS9ZJJRi/i+M4n8fjK74AgNAqtc5aX1p3OMtuns2mrfgU5zuto9YNymUzNrq/+u8vWhW0E2VsindBTI0BKKDpToD+KoS2bYNpmuD5fELf94CvuYq/"
    "4TNsg20TQq5vDSFDvbDvO4zjCEKIk+NXiu/"
    "gu2gj0juyJcT5C0qBlDLb+"
    "ZCiLbQZEHkLxLqu0HVdMwiraBNtN4UJQbTshVjvNIExA1sdQ2kYhtshrOK3iFBTWQmAyk7vhHBhqGyWM08kh1MLwJiNQJhNKTO2Og7s0EeWZfltg39"
    "LIVJsEAlARSsAUyJ44yKUnawDVkpgUm2gD8R4WWIFoEoJqaMDJTC5NogQU2ShaSpQb8bOGIBZMCGIq8RCVADjZabC0qHUkRhMzbvoUzSDmUHuyVXtV"
    "OJQDYStzQgRwVkcK9OaOKccq4WwSlTN0gWZvSSty+"
    "zaQes62AoCFX07yOyCvNwnuGaoSaM5kpu20beDvFwQLx1Qi6I7YErmHvTtuCRyQTypnaXvgrBK+NsWJBWmBuIL8t9Ci81gZ5N+"
    "2UyIbEoUHkUjmzKe28KKx1KXzeYDq+0gNht0rLZMWW1iszlWYHXQw+rojdVhKKvjaVYXBthd4WB1qYbdNadPkh/"
    "72O5snURLtgAAAABJRU5ErkJggg==";

}  // namespace cb::detail
