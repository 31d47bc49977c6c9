import { mount } from "../../mount";
import { AuthCallbackClient } from "../../../screens/auth/AuthCallbackPage";

mount(<AuthCallbackClient />);
