// What `travik-gesture CMD --help` prints: each command's usage line, what
// it does and each of its options.
#ifndef TRAVIK_GESTURE_HELP_H
#define TRAVIK_GESTURE_HELP_H

extern const char angles_help[];
extern const char learn_help[];
extern const char check_help[];
extern const char dictionary_help[];
extern const char recognize_help[];
extern const char follow_help[];
extern const char evaluate_help[];
extern const char convert_help[];

#endif
