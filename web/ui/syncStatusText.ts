/** The calm word on a cloud out of reach, where a status has room for it: nothing is wrong. */
export const OFFLINE_SAVED_HERE = "Offline: saved on this device";
