// Rounding to a decimal step and formatting numbers for quantities, measurements
// and the property panel. The formatters write into a ring of 20 static buffers
// of 100 characters (50 UTF-16 units) and return a pointer into it: a result
// stays valid until 20 more formatter calls were made, so copy it before that.
// The ring is unlocked: call the formatters from the GUI thread only.
#pragma once

constexpr int format_ring_size = 20;

// x = floor(|x| / step + 0.5000001) * step with the sign put back. The bias just
// above one half rounds decimal halves that binary doubles hold slightly low
// (0.285 to 0.29, not 0.28). A value that rounds to zero gives +0, never -0.
void round_to_step(double& x, double step);
double rounded_to_step(double x, double step);
// The step of n decimals, n from 0 to 6 (clamped).
double round_to_decimals(double x, int n);
void round_to_decimals_in_place(double& x, int n);

// Two decimals, thousands grouped, local separator; empty for |x| < 0.001,
// exponent form above 1e18.
const char* format_amount(double x);
// n decimals of x rounded to n decimals; empty for 0.
const char* format_decimals(double x, int n);
// UTF-16, n decimals (1 to 6), grouped and localised; then trailing zeros are
// cut, at most n - min of them, and a separator left at the end goes too. A value
// that rounds to zero shows as 0, never as a negative zero (as in every formatter here).
const char16_t* format_decimals_trimmed(double x, int n, int min);
// x with n decimals (printf's rounding); a value that rounds to 0 prints as 0,
// never as a negative zero. Grouping and localisation only when asked.
const char* format_fixed(double x, int n, bool group, bool localize);
const char16_t* format_int(int v);
const char* format_g15(double x, bool localize);

// A printed number that is all zeros after a minus ("-0", "-0.000", "-0,00" grouped or not) loses
// the minus: a value that rounds to zero shows as 0, never as a negative zero. Returns text.
char* drop_sign_of_zero(char* text);

// Every '.' becomes the user's decimal separator when that is not '.'.
char* localize_decimal_point(char* text);
char16_t* localize_decimal_point_w(char16_t* text);
// Digits after the user's decimal separator (else after '.'), at most 6; 0
// without a separator.
int count_decimals(const char16_t* text);
