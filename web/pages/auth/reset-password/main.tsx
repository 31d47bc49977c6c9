import { pageRouter } from "../../../core/auth/pageRouter";

// Passwords do not exist here; the address leads to the e-mail code sign-in.
pageRouter.replace("/login/");
