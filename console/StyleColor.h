#pragma once

#include <QtNumeric>

#include <concepts>

// A colour of the log's styles by its components from 0 to 1, as the platform's named
// colours publish them. A plain value, so that the terminal's output needs no GUI
// library; the window turns it into its own colour type where it paints.
//
// Thread: any (a value).
struct StyleColor {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;

    static constexpr StyleColor rgbF(double red, double green, double blue, double alpha = 1) {
        return {float(red), float(green), float(blue), float(alpha)};
    }

    // A component in 8 bits, rounded as the window's colours round it: to 16 bits first,
    // then to 8, so the terminal shows the very values the window paints.
    static int eightBits(float component) {
        const int wide = qRound(component * float(0xFFFF));
        return (wide - (wide >> 8) + 0x80) >> 8;
    }
    int red8() const { return eightBits(red); }
    int green8() const { return eightBits(green); }
    int blue8() const { return eightBits(blue); }
    int alpha8() const { return eightBits(alpha); }
    // Opaque, as 0xffRRGGBB: the value of a window's pixel in this colour.
    unsigned rgb() const { return 0xFF000000u | unsigned(red8() << 16 | green8() << 8 | blue8()); }

    // The same colour as a view's colour type (QColor), made from the same components.
    template <typename Color>
        requires requires(float f) {
            { Color::fromRgbF(f, f, f, f) } -> std::same_as<Color>;
        }
    operator Color() const {
        return Color::fromRgbF(red, green, blue, alpha);
    }

    friend bool operator==(const StyleColor&, const StyleColor&) = default;
};
