/** Size of the block in bytes (GMEM_BLOCK_SIZE). */
export declare const BLOCK_SIZE: 1000;

/** The environment variable that names the library file. */
export declare const LIBRARY_VARIABLE: "GMEM_LIBRARY";

/** Base of the errors of this module. */
export declare class GmemError extends Error {}

/** No gmem library could be loaded; the message says where the module
 * looked and why each place failed. */
export declare class LibraryNotFoundError extends GmemError {}

/** The library loaded but refused the block; the message is its report. */
export declare class BlockRefusedError extends GmemError {
  /** The library's report, as it would have printed it. */
  readonly report: string;
}

/** This process's view of the block: a Uint8Array over the 1000 bytes,
 * shared with every process of this login that holds the block. Loads the
 * library on the first call and keeps it loaded. Throws
 * LibraryNotFoundError when no library loads, BlockRefusedError when it
 * loads but refuses the block (a later call tries again). */
export declare function block(): Uint8Array;

/** The library file that was loaded, or null before the first block(). */
export declare function libraryPath(): string | null;
