/* travik_gentree.h - word distributions, the dictionary file, the
 * probability prefix tree and its inspection.
 *
 * Memory comes from malloc and goes back with free; an allocation failure
 * throws std::bad_alloc. Records are plain values: a copy shares the arrays
 * it points to, and exactly one copy is released.
 */
#ifndef TRAVIK_GENTREE_H
#define TRAVIK_GENTREE_H

#include <cstdio>

/* ---- Word distributions ------------------------------------------------ */

/* A list of words with their probabilities, side by side, in file order
 * (nothing sorted or merged). A count of 0 or less means no words; its arrays
 * are then never read and may be null. The holder owns both arrays and every
 * word (each in a block of exactly its length plus one byte) and releases
 * them once with free_stringdist. */
struct stringdist {
  char** strings;
  double* probs;
  int count;
};

/* Loads a dictionary file (format in the README): a count in "%i" notation,
 * then that many word / probability pairs, white-space separated. The
 * probabilities are weights; the result is normalised. A file that cannot be
 * opened gives the empty distribution. A malformed file (unreadable count,
 * missing pair, probability that is no number, word over 999 bytes) gives
 * the complete pairs before the fault, normalised. Any byte but white space
 * is accepted in a word. Nothing is printed. The caller frees the result. */
stringdist get_dist_from_file(const char* path);

/* Like get_dist_from_file, but reads from an open stream, which stays open. */
stringdist read_stringdist(FILE* file);

/* The longest word, in bytes, that the checked dictionary reader takes and
 * that a gesture set may hold. */
constexpr int max_word_length = 999;

/* Describes what is wrong with an input file; `message` is empty when
 * nothing is. Positions in messages count from 1. */
struct load_error {
  char message[256];
};

/* The checked dictionary reader used by the program. Reads like
 * read_stringdist, but refuses a count that is missing or outside the signed
 * 32-bit range, a missing word or probability, a probability that is not a
 * finite number, probabilities whose sum is too large for a double (they
 * would all normalise to 0), a word over max_word_length bytes and a word
 * holding a byte outside the direction alphabet (NUL and bytes 128-255
 * included). On success returns
 * true and stores the normalised distribution in *dist (the caller frees it);
 * on failure returns false, leaves *dist empty and describes the fault. */
bool read_dictionary(FILE* file, stringdist* dist, load_error* error);

/* Outcome of reading a count in "%i" notation (sign, then decimal, 0x hex or
 * leading-0 octal digits). */
enum class count_status { ok, missing, out_of_range };

/* Reads one count from `file` as "%i" reads it, without the C library's
 * silent truncation: a value outside the signed 32-bit range gives
 * out_of_range. *count is written only when the status is ok. */
count_status read_count(FILE* file, int* count);

/* Rescales `dist.probs` in place (the array is shared with the caller) by
 * their total, summed in index order; a total of exactly zero makes the
 * distribution uniform instead, and a NaN total makes every entry NaN.
 * Nothing happens when count <= 0. */
void normalize(stringdist dist);

/* The distribution of the remainders of the words of `dist` that begin with
 * `symbol`, in their order, normalised; the empty distribution (null arrays)
 * when none does or the symbol is NUL. `dist` is not changed. The caller
 * frees the result. */
stringdist conditional_stringdist(char symbol, stringdist dist);

/* Releases the words and both arrays of `dist`; null arrays are no error. */
void free_stringdist(stringdist dist);

/* ---- Prefix tree --------------------------------------------------------- */

/* One node of the probability prefix tree. Ids run in pre-order from 0, so
 * every parent has a smaller id than its children. Entry k of the four arrays
 * describes child k; children are in strictly ascending byte order. A leaf has
 * num_children 0 and null arrays. The root carries `^`, the end of every word
 * is a `$` leaf. The node owns its arrays; children are held by value, so the
 * whole tree is owned through the root record and released with free_tree. */
struct prefix_tree {
  char ch;
  int id;
  int parent;
  int num_children;
  char* child_chars;
  int* child_ids;
  prefix_tree* children;
  double* child_probs;
};

/* Builds the tree of `dist` with root symbol `^`, end symbol `$`, ids from 0.
 * The root's child probabilities are the tallied weights as given (they sum
 * to 1 for a loaded dictionary); below the root they are conditional
 * probabilities. An empty distribution gives the root alone. `dist` stays the
 * caller's. Bytes 128-255 are tallied by their value. */
prefix_tree make_prefix_tree(stringdist dist);

/* Builds the tree of `dist` with the given root and end symbols, taking ids
 * from *counter, which ends advanced by the number of nodes built. */
prefix_tree make_tree(stringdist dist, int* counter, char root_symbol, char end_symbol);

/* Builds one node with symbol `symbol` below the node `parent_id`, and its
 * whole subtree, from the distribution of the words below it. */
prefix_tree make_tree_helper(stringdist dist, int* counter, char symbol, char end_symbol,
                             int parent_id);

/* A leaf with symbol `symbol`, the next id from *counter and parent `parent_id`. */
prefix_tree make_leaf(int* counter, char symbol, int parent_id);

/* The number of nodes in the subtree of `node`, the node included. */
int count_nodes(prefix_tree node);

/* Stores in table[k] the address of the node with id k, for `node` and every
 * node below it; a null `node` does nothing. The table must have room for the
 * subtree's ids and stays valid while the tree lives and does not move. */
void index_tree(prefix_tree* node, prefix_tree** table);

/* Releases the arrays of `node` and of every node below it, not the record
 * of `node` itself, which belongs to its holder. */
void free_tree(prefix_tree node);

/* ---- Tree inspection ----------------------------------------------------- */

/* Writes a text rendering of the subtree of `node` to `out`, every further
 * line beginning with `prefix`. Each edge prints as "ID--(P-C, 0.25)->" (the
 * first child of a node) or "+--(P-C, 0.25)->" (later children), leaves end a
 * line with their id, and a connector line with a vertical bar separates the
 * subtrees of siblings. Long segments (huge weights) are printed whole. */
void print_tree(FILE* out, prefix_tree node, const char* prefix);

/* Like print_tree with the empty prefix. */
void print_tree(FILE* out, prefix_tree node);

/* Like print_tree with the empty prefix, on standard output. */
void print_tree(prefix_tree node);

/* A copy of the record of the node with id `id` in the subtree of `node`
 * (its arrays are the tree's own: do not free them). For an id outside the
 * subtree the descent stops at the leaf where it cannot go on and returns it. */
prefix_tree get_node(prefix_tree node, int id);

/* Writes into `buffer` (room for `size` bytes) the symbols on the path from
 * `node` (excluded) down to the node with id `id`, then a NUL. A path that
 * does not fit is cut after size-1 symbols; size 1 writes only the NUL; size
 * 0 or less writes nothing. An id outside the subtree writes the symbols
 * walked until the descent reached a leaf. */
void get_string(prefix_tree node, int id, char* buffer, int size);

/* The number of leaves in the subtree of `node`. */
int count_leaves(prefix_tree node);

/* The number of levels in the subtree of `node` (1 for a leaf). */
int get_depth(prefix_tree node);

#endif
