import { mount } from "../../mount";
import { CaptchaNotice } from "../../../screens/auth/CaptchaNotice";

mount(<CaptchaNotice />);
