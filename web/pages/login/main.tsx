import { mount } from "../mount";
import { LoginPage } from "../../screens/auth/LoginPage";

mount(<LoginPage />);
